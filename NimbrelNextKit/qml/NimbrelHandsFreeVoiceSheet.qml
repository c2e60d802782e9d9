import QtQuick
import NimbrelNextKit

// The hands-free voice sheet: the state of a voice director (the speak button, the last phrase
// and reply, the status line) and one chip per quick command of the director's domain. A chip
// executes its phrase through the director, hands the resolution to `command` and closes the
// sheet. The speak button starts and stops the director's offline listening; each command heard
// reaches `command` like a chip's but leaves the sheet open for the next one. "Done" stops
// listening and closes the sheet. Closing it any other way (dragging it down, Escape, the
// backdrop) leaves the director as it was, listening included. The sheet keeps no state of its
// own, so reopening it shows the director's latest phrase, reply and status line.
//
//     NimbrelHandsFreeVoiceSheet {
//         director: voiceDirector
//         onCommand: (resolution) => store.apply(resolution.actionID)
//     }
//     ... voiceSheet.present()
NimbrelSheetHost {
    id: sheet

    property NimbrelOfflineVoiceDirector director: null

    // Each executed quick command's resolution, as a map with the fields of
    // NimbrelOfflineVoiceDirector.lastResolution.
    signal command(var resolution)

    title: "Hands-Free Voice"
    detents: ["medium", "large"]
    onDone: if (director) director.stopListening()

    readonly property bool listening: director !== null && director.isListening

    function runQuickCommand(phrase) {
        if (!director) return
        director.executePhrase(phrase, false, (resolution) => sheet.command(resolution))
        sheet.dismiss()
    }

    Column {
        objectName: "voiceSheetContent"
        width: sheet.contentWidth
        topPadding: 16
        bottomPadding: 16
        spacing: 18

        // The speak button: listening on and off. Without a microphone the director only shows the
        // tap hint, and the face stays as it is.
        Rectangle {
            id: speakButton
            objectName: "voiceSpeakButton"
            width: parent.width
            height: speakLabel.implicitHeight + 2 * 20
            radius: 18
            color: Qt.rgba(NimbrelTheme.cyan.r, NimbrelTheme.cyan.g, NimbrelTheme.cyan.b, 0.12)
            opacity: speakMouse.pressed ? 0.7 : 1
            Accessible.role: Accessible.Button
            Accessible.name: speakText.text
            Accessible.onPressAction: speakButton.activate()

            function activate() {
                if (!sheet.director) return
                // While listening the face reads "Tap to Stop", and a tap stops.
                if (sheet.listening)
                    sheet.director.stopListening()
                else
                    sheet.director.startListening((resolution) => sheet.command(resolution))
            }

            Column {
                id: speakLabel
                anchors.centerIn: parent
                spacing: 10

                // A ".circle.fill" symbol: the glyph cut out of a filled disc of the symbol's colour.
                Item {
                    objectName: "voiceSpeakSymbol"
                    property string name: sheet.listening ? "waveform.circle.fill" : "mic.circle.fill"
                    property color color: sheet.listening ? NimbrelTheme.mint : NimbrelTheme.cyan
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: parent.color
                    }
                    SymbolIcon {
                        objectName: "voiceSpeakGlyph"
                        anchors.centerIn: parent
                        name: parent.name
                        size: 38
                        color: NimbrelTheme.sheetBackground
                    }
                }
                Text {
                    id: speakText
                    objectName: "voiceSpeakLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: sheet.listening ? "Listening Offline... Tap to Stop" : "Tap to Speak Hands-Free"
                    color: NimbrelTheme.primaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.headline
                    font.weight: Font.DemiBold
                }
            }

            MouseArea {
                id: speakMouse
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: speakButton.activate()
            }
        }

        // The last phrase and its reply, once there is one.
        Rectangle {
            objectName: "voiceTranscriptCard"
            visible: sheet.director !== null && sheet.director.liveTranscript !== ""
            width: parent.width
            height: cardColumn.implicitHeight + 2 * 12
            radius: 12
            color: Qt.rgba(NimbrelTheme.secondaryText.r, NimbrelTheme.secondaryText.g, NimbrelTheme.secondaryText.b,
                           NimbrelTheme.secondaryText.a * 0.12)

            Column {
                id: cardColumn
                x: 12
                y: 12
                width: parent.width - 2 * 12
                spacing: 6

                Text {
                    objectName: "voiceTranscriptText"
                    width: parent.width
                    text: sheet.director ? "You said: \"" + sheet.director.liveTranscript + "\"" : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: NimbrelTheme.primaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "voiceReplyText"
                    visible: text !== ""
                    width: parent.width
                    text: sheet.director ? sheet.director.lastReply : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: NimbrelTheme.mint
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption
                }
            }
        }

        Column {
            width: parent.width
            spacing: 10

            Text {
                objectName: "voiceStatusText"
                width: parent.width
                text: sheet.director ? sheet.director.statusNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: NimbrelTheme.secondaryText
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: NimbrelTheme.caption2
            }
            Text {
                text: "Quick Offline Voice Commands"
                color: NimbrelTheme.secondaryText
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: NimbrelTheme.caption
                font.weight: Font.Bold
            }

            // Two flexible columns of equal width.
            Grid {
                id: chipGrid
                objectName: "voiceChipGrid"
                width: parent.width
                columns: 2
                spacing: 10
                readonly property real cellWidth: Math.max(10, (width - spacing) / 2)

                Repeater {
                    model: sheet.director ? sheet.director.quickCommands : []

                    Rectangle {
                        id: chip
                        required property string modelData
                        objectName: "voiceChip:" + modelData
                        width: chipGrid.cellWidth
                        height: chipText.implicitHeight + 2 * 10
                        radius: 12
                        color: Qt.rgba(NimbrelTheme.cyan.r, NimbrelTheme.cyan.g, NimbrelTheme.cyan.b, 0.16)
                        opacity: chipMouse.pressed ? 0.7 : 1
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData
                        Accessible.onPressAction: sheet.runQuickCommand(chip.modelData)

                        Text {
                            id: chipText
                            x: 8
                            width: parent.width - 2 * 8
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: chip.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: NimbrelTheme.primaryText
                            font.family: NimbrelTheme.fontFamily
                            font.pixelSize: NimbrelTheme.caption
                            font.weight: Font.DemiBold
                        }
                        MouseArea {
                            id: chipMouse
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.runQuickCommand(chip.modelData)
                        }
                    }
                }
            }
        }
    }
}
