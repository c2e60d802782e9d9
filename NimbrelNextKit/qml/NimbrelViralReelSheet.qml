import QtQuick
import NimbrelNextKit

// The reel sheet: explains the export, renders one 9:16 reel (1080 x 1920, 60 fps HEVC) of the
// current view on this machine, shows its progress, and then the receipt with a button that
// shows the file in the file manager and copies its location. Each presentation starts fresh;
// a render still running when the sheet closes carries on in the background.
//
//     NimbrelViralReelSheet {
//         id: reelSheet
//         appName: "Tidewatch"
//         accent: NimbrelTheme.cyan
//     }
//     ... reelSheet.present()
NimbrelSheetHost {
    id: sheet

    property string appName: ""
    property string subtitle: "1080\u00D71920 60fps Showcase"
    property color accent: NimbrelTheme.cyan
    // Created here unless handed in from C++ with its snapshot source set.
    property NimbrelViralReelSheetModel model: NimbrelViralReelSheetModel {}

    readonly property color errorRed: "#FF453A"
    readonly property color prominentLabel: "#08141B"

    title: appName
    detents: ["medium", "large"]
    onIsOpenChanged: if (isOpen && model) model.startFresh()

    // The receipt card does not fit the medium height of a small window: when the content
    // outgrows the panel, the sheet rises to its large height rather than hiding the share button.
    function fitContent() {
        if (isOpen && detent !== "large" && detents.indexOf("large") >= 0 && content.height > contentHeight)
            detent = "large"
    }

    Binding { target: sheet.model; property: "appName"; value: sheet.appName; when: sheet.model !== null }
    Binding { target: sheet.model; property: "subtitle"; value: sheet.subtitle; when: sheet.model !== null }
    Binding { target: sheet.model; property: "accent"; value: sheet.accent; when: sheet.model !== null }

    Column {
        id: content
        objectName: "reelSheetContent"
        width: sheet.contentWidth
        topPadding: 12
        bottomPadding: 16
        spacing: 18

        readonly property real insetWidth: width - 32
        onHeightChanged: Qt.callLater(sheet.fitContent)

        SymbolIcon {
            objectName: "reelHeaderSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "film.stack.fill"
            size: 46
            color: sheet.accent
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Export 9:16 Vertical Reel"
            color: NimbrelTheme.primaryText
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.title3
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.insetWidth
            text: "Renders a crisp 1080\u00D71920 @ 60 fps HEVC video right on your device for TikTok, Instagram Reels, or YouTube Shorts \u2014 zero cloud upload."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: NimbrelTheme.secondaryText
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.subheadline
            lineHeight: 1.15
        }

        // Idle, rendering and failed: the render button, and while rendering the frames done
        // with a way to stop.
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.insetWidth
            spacing: 10
            visible: !sheet.model.hasReceipt

            Rectangle {
                id: renderButton
                objectName: "reelRenderButton"
                width: parent.width
                height: renderLabel.implicitHeight + 24
                radius: 12
                enabled: !sheet.model.isExporting
                opacity: enabled ? 1 : 0.6
                color: renderMouse.pressed ? Qt.darker(sheet.accent, 1.25)
                                           : (renderMouse.containsMouse && enabled ? Qt.lighter(sheet.accent, 1.08) : sheet.accent)
                Accessible.role: Accessible.Button
                Accessible.name: renderText.text
                Accessible.onPressAction: if (enabled) sheet.model.exportNow()
                // Tab reaches it; Space or Enter presses; a white edge shows the keyboard focus.
                border.width: activeFocus ? 2 : 0
                border.color: "white"
                activeFocusOnTab: true
                Keys.onSpacePressed: (event) => { if (enabled) sheet.model.exportNow(); event.accepted = true }
                Keys.onReturnPressed: (event) => { if (enabled) sheet.model.exportNow(); event.accepted = true }
                Keys.onEnterPressed: (event) => { if (enabled) sheet.model.exportNow(); event.accepted = true }

                Row {
                    id: renderLabel
                    anchors.centerIn: parent
                    spacing: 9

                    Spinner {
                        objectName: "reelSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: sheet.model.isExporting
                        color: "black"
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !sheet.model.isExporting
                        name: "record.circle.fill"
                        size: 20
                        color: sheet.prominentLabel
                    }
                    Text {
                        id: renderText
                        objectName: "reelRenderLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: sheet.model.isExporting ? "Rendering 60 fps HEVC..." : "Render 9:16 Reel Now"
                        color: sheet.prominentLabel
                        font.family: NimbrelTheme.fontFamily
                        font.pixelSize: NimbrelTheme.headline
                        font.weight: Font.Bold
                    }
                }

                MouseArea {
                    id: renderMouse
                    anchors.fill: parent
                    enabled: renderButton.enabled
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.model.exportNow()
                }
            }

            Item {
                objectName: "reelProgress"
                width: parent.width
                height: progressTrack.height + 8 + progressCaption.implicitHeight
                visible: sheet.model.isExporting

                Rectangle {
                    id: progressTrack
                    objectName: "reelProgressBar"
                    readonly property real fraction: sheet.model.frameTotal > 0 ? sheet.model.framesDone / sheet.model.frameTotal : 0
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Qt.rgba(1, 1, 1, 0.12)
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: "Frames rendered"

                    Rectangle {
                        objectName: "reelProgressFill"
                        width: parent.width * parent.fraction
                        height: parent.height
                        radius: parent.radius
                        color: sheet.accent
                        Behavior on width { NumberAnimation { duration: 120 } }
                    }
                }

                Text {
                    id: progressCaption
                    objectName: "reelProgressCaption"
                    anchors.top: progressTrack.bottom
                    anchors.topMargin: 8
                    text: sheet.model.isCancelling ? "Stopping\u2026"
                                                   : "Frame " + sheet.model.framesDone + " of " + sheet.model.frameTotal
                    color: NimbrelTheme.secondaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption
                }

                Rectangle {
                    id: cancelButton
                    objectName: "reelCancelButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: progressCaption.verticalCenter
                    width: cancelText.implicitWidth + 20
                    height: 24
                    radius: 12
                    enabled: !sheet.model.isCancelling
                    opacity: enabled ? 1 : 0.45
                    color: Qt.rgba(1, 1, 1, cancelMouse.pressed ? 0.2 : (cancelMouse.containsMouse ? 0.12 : 0))
                    Accessible.role: Accessible.Button
                    Accessible.name: "Cancel"
                    Accessible.onPressAction: if (enabled) sheet.model.cancelExport()
                    border.width: activeFocus ? 2 : 0
                    border.color: sheet.accent
                    activeFocusOnTab: true
                    Keys.onSpacePressed: (event) => { if (enabled) sheet.model.cancelExport(); event.accepted = true }
                    Keys.onReturnPressed: (event) => { if (enabled) sheet.model.cancelExport(); event.accepted = true }
                    Keys.onEnterPressed: (event) => { if (enabled) sheet.model.cancelExport(); event.accepted = true }

                    Text {
                        id: cancelText
                        anchors.centerIn: parent
                        text: "Cancel"
                        color: sheet.accent
                        font.family: NimbrelTheme.fontFamily
                        font.pixelSize: NimbrelTheme.footnote
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        id: cancelMouse
                        anchors.fill: parent
                        enabled: cancelButton.enabled
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: sheet.model.cancelExport()
                    }
                }
            }
        }

        // Done: the receipt card.
        Rectangle {
            objectName: "reelCard"
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.insetWidth
            height: card.implicitHeight + 32
            radius: 16
            color: Qt.rgba(0.92, 0.92, 0.96, 0.12)
            visible: sheet.model.hasReceipt

            Column {
                id: card
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.seal.fill"
                        size: 18
                        color: NimbrelTheme.mint
                    }
                    Text {
                        objectName: "reelClipReady"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "CLIP READY"
                        color: NimbrelTheme.mint
                        font.family: NimbrelTheme.fontFamily
                        font.pixelSize: NimbrelTheme.headline
                        font.weight: Font.Bold
                    }
                }

                Text {
                    objectName: "reelReceiptLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: sheet.model.receiptLine
                    color: NimbrelTheme.secondaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption
                }

                Rectangle {
                    id: shareButton
                    objectName: "reelShareButton"
                    width: parent.width
                    height: shareLabel.implicitHeight + 20
                    radius: 12
                    color: shareMouse.pressed ? Qt.darker(sheet.accent, 1.25)
                                              : (shareMouse.containsMouse ? Qt.lighter(sheet.accent, 1.08) : sheet.accent)
                    Accessible.role: Accessible.Button
                    Accessible.name: "Share 9:16 Video"
                    Accessible.onPressAction: shareButton.share()
                    border.width: activeFocus ? 2 : 0
                    border.color: "white"
                    activeFocusOnTab: true
                    Keys.onSpacePressed: (event) => { shareButton.share(); event.accepted = true }
                    Keys.onReturnPressed: (event) => { shareButton.share(); event.accepted = true }
                    Keys.onEnterPressed: (event) => { shareButton.share(); event.accepted = true }

                    function share() {
                        if (sheet.model.shareVideo()) copiedNote.flash()
                    }

                    Row {
                        id: shareLabel
                        anchors.centerIn: parent
                        spacing: 8
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "square.and.arrow.up"
                            size: 18
                            color: sheet.prominentLabel
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Share 9:16 Video"
                            color: sheet.prominentLabel
                            font.family: NimbrelTheme.fontFamily
                            font.pixelSize: NimbrelTheme.headline
                            font.weight: Font.DemiBold
                        }
                    }
                    MouseArea {
                        id: shareMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: shareButton.share()
                    }
                }

                // Where the file is, and the confirmation that its location was copied.
                Item {
                    width: parent.width
                    height: Math.max(fileText.implicitHeight, copiedNote.height)

                    Text {
                        id: fileText
                        objectName: "reelFileName"
                        anchors.left: parent.left
                        anchors.right: copiedNote.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: sheet.model.filePath
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: NimbrelTheme.secondaryText
                        font.family: NimbrelTheme.fontFamily
                        font.pixelSize: NimbrelTheme.caption2
                    }

                    CopiedNote {
                        id: copiedNote
                        objectName: "reelCopiedNote"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        Text {
            objectName: "reelErrorText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.insetWidth
            visible: sheet.model.errorText !== ""
            text: sheet.model.errorText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: sheet.errorRed
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.caption
        }
    }

    // Eight spokes turning in steps, fading behind the leading one.
    component Spinner: Item {
        id: spinner
        property color color: "black"
        width: 18
        height: 18

        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: spinner.width / 2 - width / 2
                y: 0
                width: 2.2
                height: 5
                radius: 1.1
                color: spinner.color
                opacity: 1 - index * 0.11
                transform: Rotation {
                    origin.x: 1.1
                    origin.y: spinner.height / 2
                    angle: -index * 45
                }
            }
        }

        NumberAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
