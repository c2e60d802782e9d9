import QtQuick

// A translucent panel that blurs what lies behind it: the part of `backdrop` under the panel is
// captured at a reduced resolution, blurred, tinted and clipped to a rounded rectangle with a
// hairline border, all in one fragment shader. Children are laid on top.
Item {
    id: panel

    property Item backdrop: null
    property real radius: 16
    property color tint: Qt.rgba(0.08, 0.10, 0.14, 0.45)
    property color borderColor: Qt.rgba(1, 1, 1, 0.18)
    property real borderWidth: 0.8
    // Blur reach in screen pixels.
    property real blurRadius: 18

    default property alias contents: content.data

    ShaderEffectSource {
        id: capture
        sourceItem: panel.backdrop
        live: true
        hideSource: false
        visible: false
        readonly property point origin: panel.backdrop ? panel.mapToItem(panel.backdrop, 0, 0) : Qt.point(0, 0)
        sourceRect: Qt.rect(origin.x - panel.blurRadius, origin.y - panel.blurRadius,
                            panel.width + 2 * panel.blurRadius, panel.height + 2 * panel.blurRadius)
        // A quarter of the pixels: the blur hides the loss and the capture stays cheap.
        textureSize: Qt.size(Math.max(1, Math.ceil(sourceRect.width / 4)), Math.max(1, Math.ceil(sourceRect.height / 4)))
        smooth: true
    }

    ShaderEffect {
        anchors.fill: parent
        property variant source: capture
        property size panelSize: Qt.size(panel.width, panel.height)
        property real margin: panel.blurRadius
        property real cornerRadius: panel.radius
        property real borderWidth: panel.borderWidth
        property color tint: panel.tint
        property color borderColor: panel.borderColor
        property real hasBackdrop: panel.backdrop ? 1.0 : 0.0
        fragmentShader: "qrc:/NimbrelNextKit/shaders/frosted_panel.frag.qsb"
    }

    Item {
        id: content
        anchors.fill: parent
    }
}
