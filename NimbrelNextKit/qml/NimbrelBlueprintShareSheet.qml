import QtQuick
import NimbrelNextKit

// The sheet for sharing the current 3D scene and loading one a friend shared: its share code
// (copied to the clipboard by "Share Code"), a room invite for the browser preview, and a field
// for a pasted code or nimbrel-3d:// link. Place it over the whole window and call present();
// each opening makes a fresh model from `appID` and `currentBlueprint` as they are when its
// content is built (see `building`).
Item {
    id: sheet

    // The app that shares, as its raw value ("com.nimbrel.tidewatch").
    property string appID: ""
    // The scene to share, as blueprint JSON.
    property string currentBlueprint: ""
    // The model of the open (or last opened) sheet.
    property NimbrelBlueprintShareSheetModel model: null
    readonly property bool isOpen: host.isOpen

    // A blueprint loaded from a pasted code, as its canonical JSON.
    signal imported(string blueprintJson)
    // The sheet has closed, whichever way.
    signal dismissed()
    // Emitted on each opening just before the sheet makes its model from `appID` and
    // `currentBlueprint`: an opener that makes the blueprint on demand sets it here.
    signal building()

    // The panel rises at once; the model and the form are made from the slide's second frame on,
    // so the sheet shows without waiting for them (or for the opener's blueprint).
    function present() {
        if (host.isOpen) return
        host.present()
        if (host.contentShown) build()
    }

    function build() {
        building()
        const previous = model
        content.active = false
        model = modelMaker.createObject(sheet, { appID: sheet.appID, currentBlueprint: sheet.currentBlueprint })
        if (previous) previous.destroy()
        content.active = true
        content.item.focusImportField()
    }

    function dismiss() {
        host.dismiss()
    }

    anchors.fill: parent

    Component {
        id: modelMaker
        NimbrelBlueprintShareSheetModel {}
    }

    Connections {
        target: sheet.model
        function onImported(blueprintJson) { sheet.imported(blueprintJson) }
        function onDismissRequested() { host.dismiss() }
    }

    NimbrelSheetHost {
        id: host
        objectName: "shareSheetHost"
        contentAfterFirstFrame: true
        title: "3D Blueprint Share"
        detents: ["medium", "large"]
        onDismissed: sheet.dismissed()
        onContentShownChanged: if (contentShown && isOpen) sheet.build()

        Loader {
            id: content
            width: parent.width
            active: false
            sourceComponent: formComponent
        }
    }

    Component {
        id: formComponent

        Column {
            id: form
            readonly property NimbrelBlueprintShareSheetModel m: sheet.model

            function focusImportField() { importField.forceActiveFocus() }
            function load() {
                if (m.canLoad) m.load()
            }
            function pasteIntoField(fromSelection) {
                const cursor = m.paste(importField.selectionStart, importField.selectionEnd, fromSelection)
                importField.cursorPosition = Math.min(cursor, importField.text.length)
            }

            spacing: 18
            topPadding: 4

            // Escape closes the sheet from anywhere in it, the import field included; no other key
            // leaves the sheet.
            Keys.onEscapePressed: host.dismiss()
            Keys.onPressed: (event) => { event.accepted = true }
            Keys.onReleased: (event) => { event.accepted = true }

            SheetSection {
                header: "Share This 3D Scene"

                Text {
                    objectName: "blueprintTitle"
                    width: parent.width
                    text: form.m.title
                    color: NimbrelTheme.primaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.headline
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "shareSizeCaption"
                    width: parent.width
                    text: form.m.sizeCaption
                    color: NimbrelTheme.secondaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    width: parent.width
                    height: codeText.implicitHeight + 20
                    radius: 10
                    color: Qt.rgba(NimbrelTheme.secondaryText.r, NimbrelTheme.secondaryText.g,
                                   NimbrelTheme.secondaryText.b, 0.12)
                    Text {
                        id: codeText
                        objectName: "shareCodeText"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        text: form.m.shareCode
                        color: NimbrelTheme.primaryText
                        font.family: NimbrelTheme.monoFontFamily
                        font.pixelSize: NimbrelTheme.caption2
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                SheetButton {
                    objectName: "shareCodeButton"
                    width: parent.width
                    prominent: true
                    text: "Share Code"
                    symbol: "square.and.arrow.up"
                    enabled: form.m.shareCode !== ""
                    onClicked: if (form.m.share()) shareCopied.flash()

                    CopiedNote {
                        id: shareCopied
                        objectName: "shareCopiedNote"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            SheetSection {
                header: "Instant Cloudflare 3s Browser Room Link"

                Item {
                    width: parent.width
                    height: Math.max(roomColumn.implicitHeight, inviteButton.height)

                    Column {
                        id: roomColumn
                        width: parent.width - inviteButton.width - inviteCopied.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "roomCodeText"
                            text: form.m.roomCode
                            color: NimbrelTheme.cyan
                            font.family: NimbrelTheme.monoFontFamily
                            font.pixelSize: NimbrelTheme.headline
                            font.weight: Font.Bold
                        }
                        Text {
                            width: parent.width
                            text: "Share for 3-second Safari preview & cross-device sync"
                            color: NimbrelTheme.secondaryText
                            font.family: NimbrelTheme.fontFamily
                            font.pixelSize: NimbrelTheme.caption2
                            wrapMode: Text.Wrap
                        }
                    }
                    CopiedNote {
                        id: inviteCopied
                        objectName: "inviteCopiedNote"
                        anchors.right: inviteButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SheetButton {
                        id: inviteButton
                        objectName: "inviteButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Invite"
                        symbol: "globe"
                        enabled: form.m.previewURL !== ""
                        onClicked: if (form.m.shareInvite()) inviteCopied.flash()
                    }
                }
            }

            SheetSection {
                header: "Import a Friend's 3D Code"

                Rectangle {
                    width: parent.width
                    height: 36
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.28)
                    border.width: 1
                    border.color: importField.activeFocus ? Qt.rgba(NimbrelTheme.cyan.r, NimbrelTheme.cyan.g,
                                                                     NimbrelTheme.cyan.b, 0.7)
                                                          : NimbrelTheme.hairline

                    TextInput {
                        id: importField
                        objectName: "importField"
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        text: form.m.fieldText
                        maximumLength: form.m.fieldLimit
                        color: NimbrelTheme.primaryText
                        selectionColor: Qt.rgba(NimbrelTheme.cyan.r, NimbrelTheme.cyan.g, NimbrelTheme.cyan.b, 0.45)
                        selectedTextColor: NimbrelTheme.primaryText
                        font.family: NimbrelTheme.monoFontFamily
                        font.pixelSize: NimbrelTheme.caption
                        selectByMouse: true
                        activeFocusOnTab: true
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        onTextChanged: form.m.editField(text)
                        onAccepted: form.load()
                        // Pastes go through the model, which keeps a text of any length whole
                        // and gives the field no more than it can lay out at once.
                        Keys.onPressed: (event) => {
                            if (event.matches(StandardKey.Paste)) {
                                form.pasteIntoField(false)
                                event.accepted = true
                            }
                        }
                        Accessible.name: "Paste NM3D-... share code"

                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.MiddleButton
                            cursorShape: Qt.IBeamCursor
                            onClicked: (mouse) => {
                                importField.forceActiveFocus()
                                const at = importField.positionAt(mouse.x, mouse.y)
                                importField.select(at, at)
                                form.pasteIntoField(true)
                            }
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: importField.text.length === 0
                            text: "Paste NM3D-... share code"
                            color: NimbrelTheme.secondaryText
                            font: importField.font
                        }
                    }
                }
                Text {
                    objectName: "importFieldNote"
                    width: parent.width
                    visible: text !== ""
                    text: form.m.fieldNote
                    color: NimbrelTheme.secondaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption2
                    wrapMode: Text.Wrap
                }
                SheetButton {
                    objectName: "loadButton"
                    prominent: true
                    text: "Load 3D Scene"
                    enabled: form.m.canLoad
                    onClicked: form.load()
                }
            }

            SheetSection {
                objectName: "statusSection"
                visible: form.m.statusBanner !== ""
                rowSpacing: 4

                Text {
                    objectName: "statusBanner"
                    width: parent.width
                    text: form.m.statusBanner
                    color: NimbrelTheme.cyan
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "statusCause"
                    width: parent.width
                    visible: text !== ""
                    text: form.m.failureCause
                    color: NimbrelTheme.secondaryText
                    font.family: NimbrelTheme.fontFamily
                    font.pixelSize: NimbrelTheme.caption2
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
