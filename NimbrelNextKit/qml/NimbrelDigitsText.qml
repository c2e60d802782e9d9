import QtQuick
import NimbrelNextKit

// One line of text whose digits all take the width of the widest digit (monospaced digits), so
// numbers line up in a column whatever their figures. Runs of other characters keep their own
// spacing.
Row {
    id: root

    property string text: ""
    property color color: NimbrelTheme.primaryText
    property real pixelSize: NimbrelTheme.body
    property int weight: Font.Normal

    readonly property real digitWidth: {
        let widest = 0
        for (let d = 0; d < 10; ++d) widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return Math.ceil(widest)
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font.family: NimbrelTheme.fontFamily
        font.pixelSize: root.pixelSize
        font.weight: root.weight
    }

    Repeater {
        // Each digit alone, each run of other characters whole.
        model: root.text.match(/[0-9]|[^0-9]+/g) || []

        Text {
            required property string modelData
            width: /^[0-9]$/.test(modelData) ? root.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            color: root.color
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: root.pixelSize
            font.weight: root.weight
        }
    }
}
