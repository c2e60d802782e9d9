import QtQuick
import NimbrelNextKit

// A row of a list section: padded content with a hairline above every row but the first. With
// `pressable` the whole row is a button that highlights under the pointer and emits clicked().
Item {
    id: row

    property bool firstInSection: false
    property bool pressable: false
    property real verticalPadding: 10
    default property alias content: body.data
    signal clicked()

    width: parent ? parent.width : 0
    height: body.childrenRect.height + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, mouse.pressed ? 0.10 : (mouse.containsMouse ? 0.05 : 0))
        visible: row.pressable
    }

    Rectangle {
        visible: !row.firstInSection
        x: 14
        width: parent.width - 14
        height: NimbrelTheme.hairlineWidth
        color: NimbrelTheme.hairline
    }

    Item {
        id: body
        x: 14
        y: row.verticalPadding
        width: row.width - 28
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.pressable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
