pragma Singleton
import QtQuick

// The colours, hairlines and text sizes that the kit's and the apps' frosted HUDs and sheets
// share: light text on dark glass.
QtObject {
    readonly property string fontFamily: "Inter"
    // Inter with tabular figures, made with the kit: every digit takes the same width, so a
    // number that changes in place (an altitude, a value, a count) does not shift. Falls back
    // to Inter if the embedded faces could not be loaded.
    readonly property string tabularFontFamily: tabularFaces[0].status === FontLoader.Ready
                                                ? tabularFaces[0].name : fontFamily
    // The rounded face of titles (used bold): Quicksand's round terminals at a width close to
    // Inter's, so a title set in it keeps its length.
    readonly property string roundedFontFamily: "Quicksand"
    // Codes, links and other text read character by character.
    readonly property string monoFontFamily: "DejaVu Sans Mono"
    readonly property color yellow: "#FFD60A"
    readonly property color mint: "#66D4CF"
    readonly property color cyan: "#64D2FF"
    readonly property color primaryText: "#FFFFFF"
    readonly property color secondaryText: Qt.rgba(0.92, 0.92, 0.96, 0.62)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.18)
    // The dark glass of frosted panels: a dark tint over the blurred backdrop, and a ceiling on
    // the glass's relative luminance so that bright backdrops (sunlit clouds, snow) are dimmed
    // enough for every text on the glass, even white at 0.75 or mint, to keep a contrast of
    // 4.5 : 1 or more.
    readonly property color glassTint: Qt.rgba(0.05, 0.06, 0.09, 0.45)
    readonly property real glassMaxLuminance: 0.06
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

    // The faces of "Inter Tabular", loaded from the kit's resources on first use of the theme.
    readonly property list<QtObject> tabularFaces: [
        FontLoader { source: "qrc:/NimbrelNextKit/fonts/InterTabular-Regular.otf" },
        FontLoader { source: "qrc:/NimbrelNextKit/fonts/InterTabular-Bold.otf" }
    ]
}
