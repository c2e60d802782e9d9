pragma Singleton
import QtQuick

// The colours, hairlines and text sizes that the kit's and the apps' frosted HUDs and sheets
// share: light text on dark glass.
QtObject {
    readonly property string fontFamily: "Inter"
    // Codes, links and other text read character by character.
    readonly property string monoFontFamily: "DejaVu Sans Mono"
    readonly property color yellow: "#FFD60A"
    readonly property color mint: "#66D4CF"
    readonly property color cyan: "#64D2FF"
    readonly property color primaryText: "#FFFFFF"
    readonly property color secondaryText: Qt.rgba(0.92, 0.92, 0.96, 0.62)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.18)
    readonly property color glassTint: Qt.rgba(0.07, 0.09, 0.13, 0.42)
    readonly property color sheetBackground: "#1B1E25"
    // The rounded group a sheet's section sits on, a step lighter than the sheet.
    readonly property color sectionBackground: "#252932"
    readonly property real hairlineWidth: 0.8
    // Text sizes in pixels for the named styles.
    readonly property real title3: 20
    readonly property real headline: 16
    readonly property real body: 15
    readonly property real subheadline: 14
    readonly property real footnote: 13
    readonly property real caption: 12
    readonly property real caption2: 11
}
