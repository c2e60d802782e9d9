import QtQuick
import NimbrelNextKit

// The frame every kit sheet is shown in: a panel that rises from the bottom of the window over a
// dimmed backdrop, with a drag handle, a title and "Done" at the top, and the sheet's content
// below. The panel takes one of its allowed heights, "medium" (about half the window) or "large"
// (about nine tenths); the user drags the handle between them, and dragging it well below the
// lowest height, clicking the backdrop or pressing Escape dismisses the sheet. "Done" emits
// `done()` first, so a sheet can act on it, and then dismisses.
//
// Place the host over the whole window (anchors.fill: parent) and call present(). While it is
// open it holds the keyboard focus and swallows every key its content leaves unhandled, so the
// game's shortcuts stay quiet; on closing, the focus goes back to where it was.
Item {
    id: host

    property string title: ""
    // The heights the user may choose, lowest first: any of "medium" and "large".
    property var detents: ["medium", "large"]
    property string detent: detents.length > 0 ? detents[0] : "large"
    // The content scrolls inside the panel when it is taller than the room left for it.
    property bool scrollable: true
    // "Done" sits at the trailing edge (the confirmation position) unless this puts it at the
    // leading edge, the cancellation position, for sheets whose "Done" only closes them.
    property bool doneAtLeadingEdge: false
    // For sheets with a lot to draw: the first frame of the slide shows the panel and its header
    // only, and the content joins from the next frame on, so the sheet appears without waiting
    // for all of it (that first frame shows little more than the header anyway).
    property bool contentAfterFirstFrame: false
    // False between present() and the first frame for such sheets, and again once their closing
    // slide has ended.
    property bool contentShown: true
    readonly property bool isOpen: open
    readonly property real contentWidth: body.width
    readonly property real contentHeight: bodyArea.height
    default property alias content: body.data

    // Emitted when "Done" is pressed, before the sheet closes.
    signal done()
    // Emitted once the sheet has closed, whichever way it was closed.
    signal dismissed()

    property bool open: false
    // True from present() until the closing slide has ended: the panel animates only then, so
    // window resizes while the sheet is closed move nothing on screen.
    property bool armed: false
    property Item focusBeforeOpening: null

    function heightFor(name) {
        return Math.round(host.height * (name === "medium" ? 0.5 : 0.9))
    }

    function present() {
        if (open) return
        detent = detents.length > 0 ? detents[0] : "large"
        focusBeforeOpening = Window.activeFocusItem
        // The slide starts one 60 Hz step in, where an animation frame drawn at once would put
        // it: the very next frame already shows the sheet coming up, however long frames take.
        contentShown = !contentAfterFirstFrame
        if (!contentShown) {
            firstFrame.arm()
            contentFallback.restart()
        }
        if (!armed) panel.reveal = host.firstStepReveal
        armed = true
        open = true
        panel.reveal = 1
        keyCatcher.forceActiveFocus()
    }

    function dismiss() {
        if (!open) return
        firstFrame.disarm()
        open = false
        panel.reveal = 0
        panel.dragDelta = 0
        slideEnd.restart()
        if (focusBeforeOpening) focusBeforeOpening.forceActiveFocus()
        focusBeforeOpening = null
        dismissed()
    }

    readonly property int slideDuration: 260
    // Where the out-cubic slide stands after its first 16.7 ms: 1 - (1 - 16.7 / 260)^3.
    readonly property real firstStepReveal: 1 - Math.pow(1 - 16.7 / slideDuration, 3)

    anchors.fill: parent
    visible: open || armed

    // The first frame with the panel has reached the screen: the content joins.
    NimbrelFirstFrameWatch {
        id: firstFrame
        window: host.Window.window
        onShown: if (host.open) host.contentShown = true
    }
    // Frames may not come at all (a window not on screen): the content shows anyway.
    Timer {
        id: contentFallback
        interval: 300
        onTriggered: if (host.open) host.contentShown = true
    }

    Timer {
        id: slideEnd
        interval: host.slideDuration + 40
        onTriggered: {
            if (host.open) return
            host.armed = false
            if (host.contentAfterFirstFrame) host.contentShown = false
        }
    }
    z: 1000

    Rectangle {
        objectName: "sheetBackdrop"
        anchors.fill: parent
        color: "black"
        // Dims with the slide.
        opacity: 0.45 * panel.reveal

        MouseArea {
            anchors.fill: parent
            enabled: host.open
            acceptedButtons: Qt.AllButtons
            onClicked: host.dismiss()
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    // Holds the focus while the sheet is open: Escape closes, nothing else gets through.
    Item {
        id: keyCatcher
        focus: host.open
        Keys.onEscapePressed: host.dismiss()
        Keys.onPressed: (event) => { event.accepted = true }
        Keys.onReleased: (event) => { event.accepted = true }
    }

    Rectangle {
        id: panel
        objectName: "sheetPanel"

        // How far the handle has been dragged up (positive) or down (negative) from the height
        // of the current detent.
        property real dragDelta: 0
        readonly property real restingHeight: host.heightFor(host.detent)

        width: Math.min(host.width, 720)
        height: Math.max(72, Math.min(host.height * 0.95, restingHeight + dragDelta))
        anchors.horizontalCenter: parent.horizontalCenter
        // How much of the panel has slid into the window: 0 below its bottom edge, 1 resting.
        property real reveal: 0
        Behavior on reveal {
            enabled: host.armed
            NumberAnimation { duration: host.slideDuration; easing.type: Easing.OutCubic }
        }
        y: host.height - height * reveal
        Behavior on height {
            enabled: host.armed && !handleDrag.active
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        radius: 14
        color: NimbrelTheme.sheetBackground
        border.color: NimbrelTheme.hairline
        border.width: NimbrelTheme.hairlineWidth

        // Clicks on the panel never reach the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => { wheel.accepted = true }
        }

        Item {
            id: header
            objectName: "sheetHeader"
            width: parent.width
            height: 52

            Rectangle {
                objectName: "sheetHandle"
                width: 36; height: 5; radius: 2.5
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                color: Qt.rgba(1, 1, 1, handleDrag.active ? 0.55 : 0.3)
            }

            DragHandler {
                id: handleDrag
                target: null
                xAxis.enabled: false
                onTranslationChanged: panel.dragDelta = -translation.y
                onActiveChanged: if (!active) host.settleAfterDrag()
            }

            Text {
                objectName: "sheetTitle"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 4
                width: parent.width - 2 * (doneButton.width + 24)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: host.title
                color: NimbrelTheme.primaryText
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: NimbrelTheme.headline
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }

            Rectangle {
                id: doneButton
                objectName: "sheetDoneButton"
                x: host.doneAtLeadingEdge ? 12 : parent.width - width - 12
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 4
                width: doneLabel.implicitWidth + 24
                height: 30
                radius: 15
                color: Qt.rgba(1, 1, 1, doneMouse.pressed ? 0.22 : (doneMouse.containsMouse ? 0.14 : 0))
                Accessible.role: Accessible.Button
                Accessible.name: "Done"
                Accessible.onPressAction: host.pressDone()

                Text {
                    id: doneLabel
                    anchors.centerIn: parent
                    text: "Done"
                    color: NimbrelTheme.cyan
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.body
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: doneMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: host.pressDone()
                }
            }
        }

        Item {
            id: bodyArea
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true

            Flickable {
                id: scroller
                objectName: "sheetScroller"
                anchors.fill: parent
                visible: host.contentShown
                interactive: host.scrollable && contentHeight > height
                contentWidth: width
                contentHeight: host.scrollable ? body.childrenRect.height + 20 : height
                boundsBehavior: Flickable.StopAtBounds

                Item {
                    id: body
                    objectName: "sheetBody"
                    x: 16
                    width: scroller.width - 32
                    height: host.scrollable ? childrenRect.height : scroller.height - 4
                }
            }

            // A slim bar at the right edge while the content is taller than the panel: where the
            // view is, and that there is more below or above.
            Rectangle {
                objectName: "sheetScrollIndicator"
                visible: scroller.interactive
                x: parent.width - width - 3
                y: 2 + scroller.visibleArea.yPosition * (parent.height - 4)
                width: 3
                height: Math.max(24, scroller.visibleArea.heightRatio * (parent.height - 4))
                radius: 1.5
                color: Qt.rgba(1, 1, 1, scroller.moving ? 0.45 : 0.22)
                Behavior on color { ColorAnimation { duration: 150 } }
            }
        }
    }

    function pressDone() {
        done()
        dismiss()
    }

    // After a drag: far enough below the lowest height closes the sheet; otherwise it rests at
    // the allowed height nearest to where the user let go.
    function settleAfterDrag() {
        const reached = panel.restingHeight + panel.dragDelta
        const lowest = heightFor(detents.length > 0 ? detents[0] : "large")
        if (reached < lowest * 0.7) {
            dismiss()
            return
        }
        let best = detent
        let bestDistance = Number.MAX_VALUE
        for (const name of detents) {
            const distance = Math.abs(heightFor(name) - reached)
            if (distance < bestDistance) {
                best = name
                bestDistance = distance
            }
        }
        detent = best
        panel.dragDelta = 0
    }
}
