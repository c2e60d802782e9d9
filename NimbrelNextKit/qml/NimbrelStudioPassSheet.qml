import QtQuick
import NimbrelNextKit

// The studio pass: the user's cross-app standing. Each opening records one visit of `currentApp`
// in the studio profile before anything is drawn, then shows the merged profile's snapshot, which
// stays as it is while the sheet is open: how many studio finishes are unlocked, every reward
// with its lock state and target app, and up to eight sister apps whose store pages open in the
// browser.
//
// Place it over the whole window and call present().
Item {
    id: sheet

    // The app the visit is recorded for, by raw value.
    property string currentApp: "com.nimbrel.tidewatch"
    // The model of the current opening; a new one (and a new visit) per opening.
    property NimbrelStudioPassModel passModel: null
    readonly property bool isOpen: host.isOpen
    // The rows are made once the panel is on screen (from the slide's second frame) and dropped
    // when the closing slide has ended, so neither happens while the sheet is being opened.
    readonly property bool rowsShown: host.contentShown && passModel !== null

    signal dismissed()

    function present() {
        if (host.isOpen) return
        const made = NimbrelStudioPass.visit(currentApp)
        if (!made) {
            console.warn("NimbrelStudioPassSheet: no app with raw value", currentApp)
            return
        }
        passModel = made
        host.present()
    }

    function dismiss() { host.dismiss() }

    anchors.fill: parent
    z: 1000

    NimbrelSheetHost {
        id: host
        objectName: "studioPassHost"
        contentAfterFirstFrame: true
        title: "Studio Pass"
        detents: ["large"]
        onDismissed: sheet.dismissed()

        Column {
            width: parent.width
            topPadding: 6
            spacing: 22

            // Header: the pass and the unlocked count.
            SheetSection {
                inset: 0
                rowSpacing: 0
                NimbrelListRow {
                    firstInSection: true
                    verticalPadding: 4 + 10

                    Row {
                        width: parent.width
                        spacing: 14

                        SymbolIcon {
                            objectName: "passSymbol"
                            name: "sparkles.rectangle.stack.fill"
                            size: 32
                            color: NimbrelTheme.cyan
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Column {
                            width: parent.width - 32 - 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: "Nimbrel Studio Pass"
                                color: NimbrelTheme.primaryText
                                font.family: NimbrelTheme.fontFamily
                                font.pixelSize: NimbrelTheme.headline
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "passCaption"
                                width: parent.width
                                text: sheet.passModel ? sheet.passModel.headerCaption : ""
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
                objectName: "rewardsSection"
                header: "Unlocked & Available Studio Finishes"

                Repeater {
                    objectName: "rewardRepeater"
                    model: sheet.rowsShown ? sheet.passModel.rewards : []

                    NimbrelListRow {
                        id: rewardRow
                        required property var modelData
                        required property int index
                        objectName: "rewardRow" + index
                        firstInSection: index === 0
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.rewardTitle + (modelData.isUnlocked ? ", unlocked" : ", locked")

                        Item {
                            width: parent.width
                            height: Math.max(rewardText.height, chip.height, rewardIcon.height)

                            SymbolIcon {
                                id: rewardIcon
                                objectName: "rewardIcon"
                                width: 24
                                anchors.verticalCenter: parent.verticalCenter
                                name: rewardRow.modelData.isUnlocked ? "checkmark.seal.fill" : "lock.circle"
                                color: rewardRow.modelData.isUnlocked ? NimbrelTheme.mint : NimbrelTheme.secondaryText
                                size: NimbrelTheme.title3
                            }
                            Column {
                                id: rewardText
                                anchors.left: rewardIcon.right
                                anchors.leftMargin: 10
                                anchors.right: chip.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    objectName: "rewardTitle"
                                    width: parent.width
                                    text: rewardRow.modelData.rewardTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: NimbrelTheme.primaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.subheadline
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "rewardRequirement"
                                    width: parent.width
                                    text: rewardRow.modelData.requirementText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: NimbrelTheme.secondaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.caption
                                }
                            }
                            Rectangle {
                                id: chip
                                objectName: "rewardTargetChip"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: chipLabel.implicitWidth + 16
                                height: chipLabel.implicitHeight + 8
                                radius: height / 2
                                color: Qt.rgba(NimbrelTheme.cyan.r, NimbrelTheme.cyan.g, NimbrelTheme.cyan.b, 0.14)
                                Text {
                                    id: chipLabel
                                    objectName: "rewardTargetApp"
                                    anchors.centerIn: parent
                                    text: rewardRow.modelData.targetAppName
                                    textFormat: Text.PlainText
                                    color: NimbrelTheme.primaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.caption2
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
            }

            SheetSection {
                inset: 0
                rowSpacing: 0
                objectName: "discoverySection"
                header: "Explore Sister 3D Studios"

                Repeater {
                    objectName: "cardRepeater"
                    model: sheet.rowsShown ? sheet.passModel.discoveryCards : []

                    NimbrelListRow {
                        id: cardRow
                        required property var modelData
                        required property int index
                        objectName: "discoveryCard" + index
                        firstInSection: index === 0
                        pressable: true
                        onClicked: sheet.passModel.openCard(index)
                        Accessible.role: Accessible.Link
                        Accessible.name: modelData.appName
                        Accessible.onPressAction: sheet.passModel.openCard(index)

                        Item {
                            width: parent.width
                            height: Math.max(cardText.height, 28)

                            SymbolIcon {
                                id: cardIcon
                                objectName: "cardIcon"
                                width: 28
                                anchors.verticalCenter: parent.verticalCenter
                                name: cardRow.modelData.iconSymbol
                                color: NimbrelTheme.cyan
                                size: NimbrelTheme.title3
                            }
                            Column {
                                id: cardText
                                anchors.left: cardIcon.right
                                anchors.leftMargin: 10
                                anchors.right: linkSymbol.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    objectName: "cardAppName"
                                    width: parent.width
                                    text: cardRow.modelData.appName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: NimbrelTheme.primaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.subheadline
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "perkText"
                                    width: parent.width
                                    text: cardRow.modelData.perkSubtitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    color: NimbrelTheme.secondaryText
                                    font.family: NimbrelTheme.fontFamily
                                    font.pixelSize: NimbrelTheme.caption
                                }
                            }
                            SymbolIcon {
                                id: linkSymbol
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.up.right.square"
                                color: NimbrelTheme.secondaryText
                                size: NimbrelTheme.caption
                            }
                        }
                    }
                }
            }
        }
    }
}
