// Altitude and the pack's value on a frosted capsule.
import QtQuick
import NimbrelNextKit

FrostedPanel {
    id: readout
    objectName: "summitReadout"

    property var altitudeMeters: 0
    property var packValueUSD: 0

    radius: height / 2
    tint: NimbrelTheme.glassTint
    borderColor: NimbrelTheme.hairline
    borderWidth: NimbrelTheme.hairlineWidth
    maxLuminance: NimbrelTheme.glassMaxLuminance
    width: row.implicitWidth + 24
    height: row.implicitHeight + 16

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12

        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: "ALTITUDE"
                color: Qt.rgba(1, 1, 1, 0.75)
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: 9
                font.weight: Font.Bold
            }
            Text {
                objectName: "altitudeText"
                text: Number(readout.altitudeMeters).toFixed(0) + " m"
                color: "white"
                font.family: NimbrelTheme.tabularFontFamily
                font.pixelSize: NimbrelTheme.caption
                font.weight: Font.Bold
            }
        }

        Rectangle {
            width: 1
            height: 22
            color: Qt.rgba(1, 1, 1, 0.25)
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: "PACK VALUE"
                color: Qt.rgba(1, 1, 1, 0.75)
                font.family: NimbrelTheme.fontFamily
                font.pixelSize: 9
                font.weight: Font.Bold
            }
            Text {
                objectName: "packValueText"
                text: "$" + Number(readout.packValueUSD).toLocaleString(Qt.locale(), "f", 0)
                color: NimbrelTheme.mint
                font.family: NimbrelTheme.tabularFontFamily
                font.pixelSize: NimbrelTheme.caption
                font.weight: Font.Bold
            }
        }
    }
}
