// The game screen: the live 3D scene with the heads-up display over it: the title bar with the
// status banner and the crew badge, the summit read-out (and the slot for the kit's control
// pill), and the dock with the four actions and the crosswind slider. Every key press goes
// through the kit's shortcut router.
import QtQuick
import NimbrelNextKit
import Cragline3D

Item {
    id: root

    property CraglineStore store
    readonly property alias sceneView: scene

    focus: true
    Keys.onPressed: (event) => {
        event.accepted = shortcuts.handleKeyPress(event.text, event.isAutoRepeat)
    }

    CraglineShortcutHandler {
        id: shortcuts
        store: root.store
    }

    // X11 may hand over a held key's repeats as release/press pairs: the window's filter turns
    // them back into repeats before they reach the router, so a held key acts once.
    CraglineKeyRepeatFilter {
        window: root.Window.window
    }

    // The store's blueprint and voice calls in the pill's form.
    CraglinePillCallbacks {
        id: pillCallbacks
        store: root.store
    }

    CraglineSceneView {
        id: scene
        objectName: "craglineSceneView"
        anchors.fill: parent
        store: root.store
    }

    // The scene at a quarter of the resolution, captured once per frame for all the HUD's
    // frosted panels to blur.
    ShaderEffectSource {
        id: hudBackdrop
        objectName: "hudBackdrop"
        sourceItem: scene
        live: true
        hideSource: false
        visible: false
        smooth: true
        textureSize: Qt.size(Math.max(1, Math.ceil(scene.width / 4)), Math.max(1, Math.ceil(scene.height / 4)))
    }

    Column {
        id: hud
        objectName: "craglineHud"
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        HudTopBar {
            id: topBar
            width: hud.width
            backdrop: scene
            backdropCapture: hudBackdrop
            banner: root.store ? root.store.statusBanner : ""
            crewCount: root.store ? root.store.crewCount : 0
        }

        Item {
            id: summitRow
            width: hud.width
            height: Math.max(readout.height, pillSlot.height)

            HudSummitReadout {
                id: readout
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                backdrop: scene
                backdropCapture: hudBackdrop
                altitudeMeters: root.store ? root.store.altitudeMeters : 0
                packValueUSD: root.store ? root.store.cargoValueUSD : 0
            }

            // The kit's control pill, at the trailing end of the summit row.
            Item {
                id: pillSlot
                objectName: "controlPillSlot"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: pill.implicitWidth
                height: pill.implicitHeight

                NimbrelNextControlPill {
                    id: pill
                    objectName: "controlPill"
                    anchors.fill: parent
                    appID: "com.nimbrel.tidewatch"
                    domain: "cragline"
                    accent: NimbrelTheme.cyan
                    backdrop: scene
                    backdropCapture: hudBackdrop
                    makeBlueprint: () => pillCallbacks.makeBlueprint()
                    onImportBlueprint: (blueprintJson) => pillCallbacks.applyBlueprint(blueprintJson)
                    onVoiceCommand: (resolution) => pillCallbacks.handleVoice(resolution)
                }
            }
        }

        Item {
            width: hud.width
            height: hud.height - topBar.height - summitRow.height - dock.height - 3 * hud.spacing
        }

        HudDock {
            id: dock
            width: hud.width
            backdrop: scene
            backdropCapture: hudBackdrop
            store: root.store
        }
    }
}
