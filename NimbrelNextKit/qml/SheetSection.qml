import QtQuick
import NimbrelNextKit

// One section of a sheet's form: an optional header line above a rounded group holding the
// section's rows, stacked top to bottom with `rowSpacing` between them.
Column {
    id: section

    property string header: ""
    property real rowSpacing: 10
    default property alias rows: group.data

    width: parent ? parent.width : 0
    spacing: 6

    Text {
        visible: section.header !== ""
        x: 4
        width: parent.width - 8
        text: section.header
        color: NimbrelTheme.secondaryText
        font.family: NimbrelTheme.fontFamily
        font.pixelSize: NimbrelTheme.footnote
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        width: parent.width
        height: group.implicitHeight + 24
        radius: 10
        color: NimbrelTheme.sectionBackground

        Column {
            id: group
            x: 12
            y: 12
            width: parent.width - 24
            spacing: section.rowSpacing
        }
    }
}
