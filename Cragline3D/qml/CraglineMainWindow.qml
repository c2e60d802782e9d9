// The game window.
import QtQuick
import QtQuick.Window
import Cragline3D

Window {
    id: window

    property CraglineStore store

    width: 1280
    height: 800
    minimumWidth: 960
    minimumHeight: 680
    visible: true
    title: "Cragline 3D"
    color: "#3d6bad"

    CraglineRootView {
        objectName: "craglineRootView"
        anchors.fill: parent
        store: window.store
        focus: true
    }
}
