import QtQuick
import NimbrelNextKit

// The kit's floating toolbar: a capsule of five round glass buttons that open the kit's sheets
// (hands-free voice, reel export, blueprint sharing, ecosystem hub, studio pass), with a short
// toast under it that confirms what came back from a sheet. When it comes on screen the pill
// records a visit of its app in the studio profile.
//
//     NimbrelNextControlPill {
//         appID: "com.nimbrel.tidewatch"
//         domain: "cragline"
//         accent: NimbrelTheme.cyan
//         makeBlueprint: () => game.blueprintJson()
//         onImportBlueprint: (blueprintJson) => game.applyBlueprintJson(blueprintJson)
//         onVoiceCommand: (resolution) => game.handleVoice(resolution)
//     }
//
// The sheets are laid over the whole window the pill is in. While one is open it holds the
// keyboard, so no key reaches the game; closing it gives the focus back.
Item {
    id: pill

    // Inputs, fixed for the life of the pill.
    // The app that visits, speaks and shares, by raw value.
    property string appID: "com.nimbrel.tidewatch"
    // The voice domain of the director.
    property string domain: "cragline"
    property color accent: NimbrelTheme.cyan
    // Returns the current scene as blueprint JSON; called each time the share sheet opens.
    property var makeBlueprint: null
    // Optional: returns a snapshot of the current 3D view for the reel (a QImage handed out by
    // C++, or null). The reel shows the accent backdrop without one.
    property var captureSnapshot: null
    // The frosted capsule blurs this item (the 3D view) when set; `backdropCapture` shares one
    // capture of it with other panels.
    property Item backdrop: null
    property Item backdropCapture: null

    // A blueprint loaded in the share sheet, as its JSON.
    signal importBlueprint(string blueprintJson)
    // Each voice command the voice sheet executed, as a map with the resolution's fields.
    signal voiceCommand(var resolution)

    // View pillModel.
    property bool showVoiceSheet: false
    property bool showShareSheet: false
    property bool showViralReelSheet: false
    property bool showEcosystemSheet: false
    property bool showStudioPassSheet: false
    // Made on first use and kept, so the voice sheet shows the latest phrase each time it opens.
    property NimbrelOfflineVoiceDirector voiceDirector: null
    readonly property bool hasToast: pillModel.hasToast
    readonly property string toastText: pillModel.toastText
    readonly property NimbrelControlPillModel model: pillModel

    // The capsule alone: the toast hangs below it without moving what is beside the pill.
    implicitWidth: capsule.width
    implicitHeight: capsule.height

    function flashToast(text) { pillModel.flashToast(text) }

    function press(index) {
        const flag = pillModel.press(index)
        if (flag !== "") pill[flag] = true
    }

    function voiceDirectorInUse() {
        if (!voiceDirector)
            voiceDirector = directorMaker.createObject(pill, { appID: pill.appID, domain: pill.domain })
        return voiceDirector
    }

    function voiceResolved(resolution) {
        pillModel.playResultCue()
        pill.voiceCommand(resolution)
        pillModel.flashToast(resolution.spokenReply)
    }

    function blueprintImported(blueprintJson) {
        pillModel.playResultCue()
        pill.importBlueprint(blueprintJson)
        let title = ""
        try {
            title = JSON.parse(blueprintJson).title || ""
        } catch (error) {
            // The share sheet hands over canonical JSON; nothing to name otherwise.
        }
        pillModel.flashToast("Loaded 3D Blueprint: " + title)
    }

    onShowVoiceSheetChanged: {
        if (showVoiceSheet) {
            voiceDirectorInUse()
            voiceSheet.present()
        } else {
            voiceSheet.dismiss()
        }
    }
    onShowViralReelSheetChanged: showViralReelSheet ? reelSheet.present() : reelSheet.dismiss()
    onShowShareSheetChanged: showShareSheet ? shareSheet.present() : shareSheet.dismiss()
    onShowEcosystemSheetChanged: showEcosystemSheet ? hubSheet.present() : hubSheet.dismiss()
    // The studio pass records its own visit each time it is built and starts from that snapshot.
    onShowStudioPassSheetChanged: showStudioPassSheet ? passSheet.present() : passSheet.dismiss()

    // A visit each time the pill comes on screen.
    Component.onCompleted: if (visible) pillModel.recordVisit()
    onVisibleChanged: if (visible) pillModel.recordVisit()

    NimbrelControlPillModel {
        id: pillModel
        objectName: "controlPillModel"
        appID: pill.appID
    }

    Component {
        id: directorMaker
        NimbrelOfflineVoiceDirector { objectName: "controlPillVoiceDirector" }
    }

    Item {
        id: capsule
        objectName: "controlPillCapsule"
        anchors.right: parent.right
        width: buttonRow.width + 2 * 6
        height: buttonRow.height + 2 * 5

        FrostedPanel {
            anchors.fill: parent
            opacity: 0.92
            radius: height / 2
            backdrop: pill.backdrop
            backdropCapture: pill.backdropCapture
            tint: NimbrelTheme.glassTint
            maxLuminance: NimbrelTheme.glassMaxLuminance
            borderColor: "transparent"
            borderWidth: 0
        }
        // The outline at full strength: the material's opacity does not dim it.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.16)
            border.width: 0.8
        }

        Row {
            id: buttonRow
            x: 6
            y: 5
            spacing: 5

            Repeater {
                model: pillModel.buttons

                Item {
                    id: glassButton
                    required property var modelData
                    required property int index
                    objectName: "controlPillButton:" + modelData.symbol
                    width: 27
                    height: 27
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibilityLabel
                    Accessible.onPressAction: pill.press(index)

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Qt.rgba(pill.accent.r, pill.accent.g, pill.accent.b, 0.14)
                        opacity: buttonMouse.pressed ? 0.6 : 1
                    }
                    SymbolIcon {
                        objectName: "controlPillSymbol"
                        anchors.centerIn: parent
                        name: glassButton.modelData.symbol
                        size: 12.5
                        font.weight: Font.DemiBold
                        color: pill.accent
                        opacity: buttonMouse.pressed ? 0.6 : 1
                    }
                    MouseArea {
                        id: buttonMouse
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pill.press(glassButton.index)
                    }
                }
            }
        }
    }

    // The toast, 6 below the capsule at the trailing edge. It keeps its last text while it fades
    // out.
    Rectangle {
        id: toast
        objectName: "controlPillToast"
        property string shownText: ""
        anchors.right: parent.right
        anchors.top: capsule.bottom
        anchors.topMargin: 6
        width: toastLabel.implicitWidth + 2 * 10
        height: toastLabel.implicitHeight + 2 * 5
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.82)
        visible: opacity > 0
        opacity: pillModel.hasToast ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: pillModel.hasToast ? 200 : 250; easing.type: Easing.InOutQuad }
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: shownText

        Connections {
            target: pillModel
            function onToastChanged() { if (pillModel.hasToast) toast.shownText = pillModel.toastText }
        }

        Text {
            id: toastLabel
            objectName: "controlPillToastText"
            anchors.centerIn: parent
            text: toast.shownText
            textFormat: Text.PlainText
            color: "white"
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.caption2
            font.weight: Font.DemiBold
        }
    }

    // The sheets, over the whole window.
    Item {
        id: sheetLayer
        objectName: "controlPillSheets"
        parent: pill.Window.contentItem
        anchors.fill: parent
        z: 1000

        NimbrelHandsFreeVoiceSheet {
            id: voiceSheet
            objectName: "pillVoiceSheet"
            director: pill.voiceDirector
            onCommand: (resolution) => pill.voiceResolved(resolution)
            onDismissed: pill.showVoiceSheet = false
        }

        NimbrelViralReelSheet {
            id: reelSheet
            objectName: "pillReelSheet"
            appName: pillModel.appDisplayName
            subtitle: "1080\u00D71920 60fps Showcase"
            accent: pill.accent
            model.captureSnapshot: pill.captureSnapshot
            onDismissed: pill.showViralReelSheet = false
        }

        NimbrelBlueprintShareSheet {
            id: shareSheet
            objectName: "pillShareSheet"
            appID: pill.appID
            // The host's blueprint is made once per opening, as the sheet builds its content.
            onBuilding: currentBlueprint = typeof pill.makeBlueprint === "function" ? pill.makeBlueprint() : ""
            onImported: (blueprintJson) => pill.blueprintImported(blueprintJson)
            onDismissed: pill.showShareSheet = false
        }

        NimbrelEcosystemHubSheet {
            id: hubSheet
            objectName: "pillEcosystemSheet"
            currentApp: pill.appID
            accent: pill.accent
            onDismissed: pill.showEcosystemSheet = false
        }

        NimbrelStudioPassSheet {
            id: passSheet
            objectName: "pillStudioPassSheet"
            currentApp: pill.appID
            onDismissed: pill.showStudioPassSheet = false
        }
    }
}
