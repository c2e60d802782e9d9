// One action of the dock: a symbol over a one-line title; highlighted buttons are black on yellow.
import QtQuick
import NimbrelNextKit

Rectangle {
    id: button

    property string title
    property string symbol
    property bool highlighted: false
    signal clicked()

    readonly property color content: highlighted ? "black" : "white"

    radius: 12
    color: highlighted ? NimbrelTheme.yellow : Qt.rgba(1, 1, 1, mouse.pressed ? 0.24 : (mouse.containsMouse ? 0.20 : 0.16))
    implicitHeight: column.implicitHeight + 14

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 8
        spacing: 3
        SymbolIcon {
            name: button.symbol
            size: 13
            color: button.content
            font.bold: true
            width: parent.width
        }
        Text {
            objectName: "title"
            width: parent.width
            text: button.title
            color: button.content
            horizontalAlignment: Text.AlignHCenter
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        // A drag that starts on the button stays with it instead of orbiting the camera.
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
