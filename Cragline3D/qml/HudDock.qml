// The four actions and the crosswind slider on a frosted rounded panel.
import QtQuick
import QtQuick.Controls.Basic
import NimbrelNextKit

FrostedPanel {
    id: dock
    objectName: "hudDock"

    property QtObject store
    readonly property real wind: store ? store.windKnots : 0

    radius: 20
    tint: NimbrelTheme.glassTint
    borderColor: NimbrelTheme.hairline
    borderWidth: NimbrelTheme.hairlineWidth
    maxLuminance: NimbrelTheme.glassMaxLuminance
    height: content.implicitHeight + 24

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Row {
            id: buttons
            width: parent.width
            spacing: 8
            readonly property real buttonWidth: (width - 3 * spacing) / 4

            HudDockButton {
                objectName: "pitonButton"
                width: buttons.buttonWidth
                title: "Piton (" + (dock.store ? dock.store.pitonCount : 0) + ")"
                symbol: "pin.fill"
                highlighted: true
                onClicked: dock.store.perform("place_piton")
            }
            HudDockButton {
                objectName: "haulButton"
                width: buttons.buttonWidth
                title: "Haul Pack"
                symbol: "arrow.up.circle.fill"
                highlighted: false
                onClicked: dock.store.perform("haul_pack")
            }
            HudDockButton {
                objectName: "belayButton"
                width: buttons.buttonWidth
                title: dock.store && dock.store.belayLocked ? "Belay Lock" : "Pay Slack"
                symbol: "lock.fill"
                highlighted: dock.store ? dock.store.belayLocked : false
                onClicked: dock.store.perform("lock_belay")
            }
            HudDockButton {
                objectName: "rockfallButton"
                width: buttons.buttonWidth
                title: "Rockfall"
                symbol: "wind"
                highlighted: dock.wind > 35
                onClicked: dock.store.perform("trigger_gust")
            }
        }

        Row {
            width: parent.width
            spacing: 10

            Text {
                id: windLabel
                objectName: "windText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Crosswind " + Math.trunc(dock.wind) + " kt"
                color: "white"
                font.family: NimbrelTheme.tabularFontFamily
                font.pixelSize: NimbrelTheme.caption2
                font.weight: Font.Bold
            }

            Slider {
                id: slider
                objectName: "windSlider"
                width: parent.width - windLabel.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                from: 5
                to: 55
                stepSize: 1
                snapMode: Slider.SnapAlways
                focusPolicy: Qt.NoFocus
                value: dock.wind
                onMoved: dock.store.windKnots = value

                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.22)
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: NimbrelTheme.yellow
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 18
                    height: 18
                    radius: 9
                    color: slider.pressed ? "#f2f2f2" : "white"
                    border.color: Qt.rgba(0, 0, 0, 0.25)
                }
            }
        }
    }
}
