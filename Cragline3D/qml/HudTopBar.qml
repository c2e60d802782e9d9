// Title, live status banner and the crew badge, on a frosted rounded bar.
import QtQuick
import NimbrelNextKit

FrostedPanel {
    id: bar
    objectName: "hudTopBar"

    property string banner
    property int crewCount

    radius: 16
    tint: NimbrelTheme.glassTint
    borderColor: NimbrelTheme.hairline
    borderWidth: NimbrelTheme.hairlineWidth
    maxLuminance: NimbrelTheme.glassMaxLuminance
    height: Math.max(titles.implicitHeight, badge.height) + 20

    Column {
        id: titles
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: badge.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "titleText"
            text: "Cragline 3D"
            color: "white"
            font.family: NimbrelTheme.roundedFontFamily
            font.pixelSize: 19
            font.weight: Font.Bold
        }
        Text {
            objectName: "bannerText"
            width: parent.width
            text: bar.banner
            color: NimbrelTheme.yellow
            font.family: NimbrelTheme.fontFamily
            font.pixelSize: NimbrelTheme.caption2
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Rectangle {
        id: badge
        objectName: "crewBadge"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: badgeRow.implicitWidth + 20
        height: badgeRow.implicitHeight + 12
        radius: height / 2
        color: NimbrelTheme.yellow

        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                name: "figure.climbing"
                size: NimbrelTheme.caption + 2
                color: "black"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "crewBadgeText"
                text: bar.crewCount + "P Rope"
                color: "black"
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: NimbrelTheme.caption
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
