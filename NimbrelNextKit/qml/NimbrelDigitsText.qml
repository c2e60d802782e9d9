import QtQuick
import NimbrelNextKit

// One line of text whose digits all take the same width (the theme's tabular figures), so
// numbers line up in a column and keep their width whatever their figures.
Text {
    property real pixelSize: NimbrelTheme.body
    property int weight: Font.Normal

    color: NimbrelTheme.primaryText
    textFormat: Text.PlainText
    font.family: NimbrelTheme.tabularFontFamily
    font.pixelSize: pixelSize
    font.weight: weight
}
