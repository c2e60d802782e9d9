import QtQuick
import NimbrelNextKit

// A sheet's button: a label with an optional leading symbol on a rounded plate. `prominent`
// fills the plate with the accent colour (the main action of a section); otherwise the plate is
// a faint tint of it with the label in the accent colour. Tab reaches it; Space or Enter presses.
Rectangle {
    id: button

    property string text: ""
    property string symbol: ""
    property bool prominent: false
    property color accent: NimbrelTheme.cyan

    signal clicked()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 34
    radius: 8
    opacity: enabled ? 1 : 0.4
    color: {
        if (prominent) return mouse.pressed ? Qt.darker(accent, 1.25) : (mouse.containsMouse ? Qt.lighter(accent, 1.08) : accent)
        return Qt.rgba(accent.r, accent.g, accent.b, mouse.pressed ? 0.3 : (mouse.containsMouse ? 0.22 : 0.16))
    }

    activeFocusOnTab: true
    Keys.onSpacePressed: (event) => { if (enabled) clicked(); event.accepted = true }
    Keys.onReturnPressed: (event) => { if (enabled) clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { if (enabled) clicked(); event.accepted = true }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7

        SymbolIcon {
            visible: button.symbol !== ""
            name: button.symbol
            size: 16
            anchors.verticalCenter: parent.verticalCenter
            color: label.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.prominent ? "#08141B" : button.accent
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.subheadline
            font.weight: Font.DemiBold
        }
    }

    // The keyboard focus ring.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: button.radius + 3
        color: "transparent"
        border.width: 2
        border.color: button.accent
        visible: button.activeFocus
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
