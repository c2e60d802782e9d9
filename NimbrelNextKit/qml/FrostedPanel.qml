import QtQuick

// A translucent panel that blurs what lies behind it: the part of `backdrop` under the panel is
// captured at a reduced resolution, blurred, tinted, held below a luminance ceiling and clipped
// to a rounded rectangle with a hairline border, all in one fragment shader. Children are laid
// on top. The panel takes the pointer: presses, drags, double clicks and the wheel that land on
// it (and not on a control inside it) stop there instead of reaching what lies behind.
//
// Several panels over the same backdrop can share one capture of it: set `backdropCapture` to a
// texture provider (a ShaderEffectSource, say) that shows the whole backdrop at any resolution.
// The backdrop is then drawn once per frame for all of them instead of once per panel.
Item {
    id: panel

    property Item backdrop: null
    property Item backdropCapture: null
    property real radius: 16
    property color tint: Qt.rgba(0.08, 0.10, 0.14, 0.45)
    property color borderColor: Qt.rgba(1, 1, 1, 0.18)
    property real borderWidth: 0.8
    // The brightest the glass may get, as a relative luminance (0 black, 1 white): brighter
    // backdrops are dimmed smoothly towards it, keeping their hue, so text on the panel keeps
    // its contrast over any backdrop. 1 lets the tinted blur through as it is.
    property real maxLuminance: 1.0
    // Blur reach in screen pixels.
    property real blurRadius: 18

    default property alias contents: content.data

    // The panel's top-left corner in the backdrop's coordinates. Every position on the way up
    // from both items is read, so the binding follows any layout change that moves either.
    readonly property point offsetInBackdrop: {
        for (let item = panel; item; item = item.parent) { item.x; item.y }
        for (let item = backdrop; item; item = item.parent) { item.x; item.y; item.width; item.height }
        return backdrop ? panel.mapToItem(backdrop, 0, 0) : Qt.point(0, 0)
    }
    readonly property bool sharesCapture: backdrop !== null && backdropCapture !== null

    ShaderEffectSource {
        id: capture
        sourceItem: panel.sharesCapture ? null : panel.backdrop
        live: !panel.sharesCapture
        hideSource: false
        visible: false
        sourceRect: Qt.rect(panel.offsetInBackdrop.x - panel.blurRadius, panel.offsetInBackdrop.y - panel.blurRadius,
                            panel.width + 2 * panel.blurRadius, panel.height + 2 * panel.blurRadius)
        // A quarter of the pixels: the blur hides the loss and the capture stays cheap.
        textureSize: Qt.size(Math.max(1, Math.ceil(sourceRect.width / 4)), Math.max(1, Math.ceil(sourceRect.height / 4)))
        smooth: true
    }

    ShaderEffect {
        anchors.fill: parent
        property variant source: panel.sharesCapture ? panel.backdropCapture : capture
        property size panelSize: Qt.size(panel.width, panel.height)
        // Where the panel's corner lies in the captured area, and that area's size, in pixels.
        property point panelOffset: panel.sharesCapture ? panel.offsetInBackdrop
                                                        : Qt.point(panel.blurRadius, panel.blurRadius)
        property size capturedSize: panel.sharesCapture
                                    ? Qt.size(Math.max(1, panel.backdrop.width), Math.max(1, panel.backdrop.height))
                                    : Qt.size(panel.width + 2 * panel.blurRadius, panel.height + 2 * panel.blurRadius)
        property real margin: panel.blurRadius
        property real cornerRadius: panel.radius
        property real borderWidth: panel.borderWidth
        property color tint: panel.tint
        property color borderColor: panel.borderColor
        property real hasBackdrop: panel.backdrop ? 1.0 : 0.0
        property real maxLuminance: panel.maxLuminance
        fragmentShader: "qrc:/NimbrelNextKit/shaders/frosted_panel.frag.qsb"
    }

    // Holds every press, double click and wheel turn that lands on the glass. Pointer handlers
    // behind the panel still see the press (to watch it passively) and a drag handler would
    // take the drag over once it passes its threshold: preventStealing keeps it here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Item {
        id: content
        anchors.fill: parent
    }
}
