import QtQuick
import NimbrelNextKit

// One section of a sheet's list: an optional header line over a rounded group of rows. Rows are
// stacked in the order given; each row draws its own separator (see `NimbrelListRow`).
Column {
    id: section

    property string header: ""
    default property alias rows: group.data

    width: parent ? parent.width : 0
    spacing: 6

    Text {
        objectName: "sectionHeader"
        visible: section.header.length > 0
        x: 4
        width: section.width - 8
        text: section.header
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: NimbrelTheme.secondaryText
        font.family: NimbrelTheme.fontFamily
        font.pixelSize: NimbrelTheme.footnote
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        width: section.width
        height: group.height
        radius: 10
        color: NimbrelTheme.sectionBackground
        clip: true

        Column {
            id: group
            width: parent.width
        }
    }
}
