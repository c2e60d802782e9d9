import QtQuick
import NimbrelNextKit

// One symbol from the kit's table, drawn with the icon font.
Text {
    property string name: ""
    property real size: 13

    text: NimbrelSymbols.glyph(name)
    font.family: NimbrelSymbols.fontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
