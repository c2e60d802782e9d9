pragma Singleton
import QtQuick

// The colours, hairlines and text sizes that the kit's and the apps' frosted HUDs share.
QtObject {
    readonly property string fontFamily: "Inter"
    readonly property color yellow: "#FFD60A"
    readonly property color mint: "#66D4CF"
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.18)
    readonly property color glassTint: Qt.rgba(0.07, 0.09, 0.13, 0.42)
    readonly property real hairlineWidth: 0.8
    // Text sizes in pixels for the named styles.
    readonly property real caption: 12
    readonly property real caption2: 11
}
