import QtQuick
import NimbrelNextKit

// One section of a sheet: an optional header line above a rounded group holding the section's
// rows, stacked top to bottom. A form section pads its rows (`inset`) and spaces them
// (`rowSpacing`); a list section sets both to 0 and lets each `NimbrelListRow` pad itself and
// draw its own separator.
Column {
    id: section

    property string header: ""
    property real inset: 12
    property real rowSpacing: 10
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
        wrapMode: Text.Wrap
        color: NimbrelTheme.secondaryText
        font.family: NimbrelTheme.fontFamily
        font.pixelSize: NimbrelTheme.footnote
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        width: section.width
        height: group.implicitHeight + 2 * section.inset
        radius: 10
        color: NimbrelTheme.sectionBackground
        clip: true

        Column {
            id: group
            x: section.inset
            y: section.inset
            width: parent.width - 2 * section.inset
            spacing: section.rowSpacing
        }
    }
}
