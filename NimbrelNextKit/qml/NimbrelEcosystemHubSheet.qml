import QtQuick
import NimbrelNextKit

// The ecosystem hub: today's three studio contracts, the season's drops from the shared live-ops
// catalog and the walk-in portals to the portfolio's 3D apps. Every showing draws today's
// contracts afresh (all open) and asks the hub endpoint for the current season; closing the sheet
// cancels a refresh still under way. Ticks on contracts live only as long as the showing.
//
// Place it over the whole window and call present().
Item {
    id: sheet

    // The app whose contracts are shown, by raw value, and the tint of the sheet's symbols.
    property string currentApp: "com.nimbrel.tidewatch"
    property color accent: NimbrelTheme.cyan
    readonly property bool isOpen: host.isOpen
    readonly property NimbrelEcosystemHubModel hubModel: hub

    signal dismissed()

    function present() {
        if (host.isOpen) return
        hub.show()
        host.present()
    }

    function dismiss() { host.dismiss() }

    anchors.fill: parent
    z: 1000

    NimbrelEcosystemHubModel {
        id: hub
        objectName: "ecosystemHubModel"
        currentApp: sheet.currentApp
    }

    NimbrelSheetHost {
        id: host
        objectName: "ecosystemHubHost"
        contentAfterFirstFrame: true
        title: "Nimbrel Ecosystem"
        detents: ["large"]
        doneAtLeadingEdge: true
        onDismissed: {
            hub.hide()
            sheet.dismissed()
        }

        Column {
            width: parent.width
            topPadding: 6
            spacing: 22

            SheetSection {
                inset: 0
                rowSpacing: 0
                objectName: "contractsSection"
                header: hub.contractsHeader

                Repeater {
                    objectName: "contractRepeater"
                    model: hub.contracts

                    NimbrelListRow {
                        id: contractRow
                        required property var modelData
                        required property int index
                        objectName: "contractRow" + index
                        firstInSection: index === 0
                        pressable: true
                        onClicked: hub.toggleContract(index)
                        Accessible.role: Accessible.CheckBox
                        Accessible.checkable: true
                        Accessible.checked: modelData.completed
                        Accessible.name: modelData.title
                        Accessible.onPressAction: hub.toggleContract(index)

                        Item {
                            width: parent.width
                            height: Math.max(contractTitle.height, contractIcon.height)

                            SymbolIcon {
                                id: contractIcon
                                objectName: "contractIcon"
                                width: 24
                                anchors.verticalCenter: parent.verticalCenter
                                name: contractRow.modelData.completed ? "checkmark.circle.fill" : "circle"
                                color: contractRow.modelData.completed ? NimbrelTheme.mint : NimbrelTheme.secondaryText
                                size: NimbrelTheme.title3
                            }
                            Text {
                                id: contractTitle
                                objectName: "contractTitle"
                                anchors.left: contractIcon.right
                                anchors.leftMargin: 10
                                anchors.right: points.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: contractRow.modelData.title
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: NimbrelTheme.primaryText
                                font.family: NimbrelTheme.fontFamily
                                font.pixelSize: NimbrelTheme.subheadline
                            }
                            NimbrelDigitsText {
                                id: points
                                objectName: "contractPoints"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: contractRow.modelData.rewardText
                                color: sheet.accent
                                pixelSize: NimbrelTheme.caption
                                weight: Font.Bold
                            }
                        }
                    }
                }
            }

            SheetSection {
                inset: 0
                rowSpacing: 0
                objectName: "dropsSection"
                header: hub.dropsHeader

                Repeater {
                    objectName: "dropRepeater"
                    model: hub.drops

                    NimbrelListRow {
                        id: dropRow
                        required property var modelData
                        required property int index
                        objectName: "dropRow" + index
                        firstInSection: index === 0

                        Column {
                            width: parent.width
                            spacing: 4

                            Row {
                                width: parent.width
                                spacing: 8
                                Text {
                                    id: dropTitle
                                    objectName: "dropTitle"
                                    width: Math.min(implicitWidth, parent.width - badge.width - parent.spacing)
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: dropRow.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: NimbrelTheme.primaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.subheadline
                                    font.weight: Font.DemiBold
                                }
                                Rectangle {
                                    id: badge
                                    objectName: "dropBadge"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: badgeLabel.implicitWidth + 12
                                    height: badgeLabel.implicitHeight + 4
                                    radius: height / 2
                                    color: Qt.rgba(sheet.accent.r, sheet.accent.g, sheet.accent.b, 0.2)
                                    Text {
                                        id: badgeLabel
                                        objectName: "dropBadgeText"
                                        anchors.centerIn: parent
                                        text: dropRow.modelData.badge
                                        textFormat: Text.PlainText
                                        color: NimbrelTheme.primaryText
                                        font.family: NimbrelTheme.fontFamily
                                        font.pixelSize: 9
                                        font.weight: Font.Bold
                                    }
                                }
                            }
                            Text {
                                objectName: "dropSubtitle"
                                width: parent.width
                                text: dropRow.modelData.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: NimbrelTheme.secondaryText
                                font.family: NimbrelTheme.fontFamily
                                font.pixelSize: NimbrelTheme.caption
                            }
                        }
                    }
                }
            }

            SheetSection {
                inset: 0
                rowSpacing: 0
                objectName: "portalsSection"
                header: "Walk-In Ecosystem Portals"

                Repeater {
                    objectName: "portalRepeater"
                    model: hub.portals

                    NimbrelListRow {
                        id: portalRow
                        required property var modelData
                        required property int index
                        objectName: "portalRow" + index
                        firstInSection: index === 0

                        Item {
                            width: parent.width
                            height: Math.max(portalText.height, 30)

                            SymbolIcon {
                                id: portalIcon
                                objectName: "portalIcon"
                                width: 30
                                anchors.verticalCenter: parent.verticalCenter
                                name: portalRow.modelData.icon
                                color: sheet.accent
                                size: NimbrelTheme.title3
                            }
                            Column {
                                id: portalText
                                anchors.left: portalIcon.right
                                anchors.leftMargin: 12
                                anchors.right: openLink.visible ? openLink.left : parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    objectName: "portalTitle"
                                    width: parent.width
                                    text: portalRow.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: NimbrelTheme.primaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.subheadline
                                    font.weight: Font.Bold
                                }
                                Text {
                                    objectName: "portalPitch"
                                    width: parent.width
                                    text: portalRow.modelData.doorwayPitch
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: NimbrelTheme.secondaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.caption
                                }
                            }
                            Rectangle {
                                id: openLink
                                objectName: "portalOpen"
                                visible: portalRow.modelData.hasPreview
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: openLabel.implicitWidth + 20
                                height: openLabel.implicitHeight + 10
                                radius: height / 2
                                color: Qt.rgba(1, 1, 1, openMouse.pressed ? 0.16 : (openMouse.containsMouse ? 0.09 : 0))
                                Accessible.role: Accessible.Link
                                Accessible.name: "Open " + portalRow.modelData.title
                                Accessible.onPressAction: hub.openPortal(portalRow.index)

                                Text {
                                    id: openLabel
                                    anchors.centerIn: parent
                                    text: "Open"
                                    color: sheet.accent
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.caption
                                    font.weight: Font.Bold
                                }
                                MouseArea {
                                    id: openMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: hub.openPortal(portalRow.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
