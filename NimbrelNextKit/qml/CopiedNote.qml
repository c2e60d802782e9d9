import QtQuick
import NimbrelNextKit

// The inline confirmation of a copy to the clipboard: "Copied" with a check mark, shown by
// flash() and fading away 2 s later. Place it beside the control that copied. Typical use:
//     onClicked: if (NimbrelClipboard.copy(text)) note.flash()
Rectangle {
    id: note

    // How long the note stays fully visible, in milliseconds.
    property int holdDuration: 2000

    function flash() {
        fadeOut.stop()
        opacity = 1
        hold.restart()
    }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22
    radius: height / 2
    color: Qt.rgba(0.03, 0.06, 0.09, 0.82)
    border.color: Qt.rgba(NimbrelTheme.mint.r, NimbrelTheme.mint.g, NimbrelTheme.mint.b, 0.45)
    border.width: 1
    opacity: 0
    visible: opacity > 0

    Accessible.role: Accessible.StaticText
    Accessible.name: "Copied"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            name: "checkmark.circle.fill"
            size: 13
            color: NimbrelTheme.mint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Copied"
            color: NimbrelTheme.mint
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.caption
            font.weight: Font.DemiBold
        }
    }

    Timer {
        id: hold
        interval: note.holdDuration
        onTriggered: fadeOut.restart()
    }
    NumberAnimation {
        id: fadeOut
        target: note
        property: "opacity"
        to: 0
        duration: 250
        easing.type: Easing.InOutQuad
    }
}
