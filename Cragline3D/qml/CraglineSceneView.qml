// The expedition's 3D view: the summit pitch rendered live, stepped once per frame.
// Embed it anywhere and hand it the store; drag to look around, scroll to move closer.
import QtQuick
import QtQuick3D
import Cragline3D

Item {
    id: sceneView

    // The CraglineStore to show and step.
    property QtObject store
    readonly property alias coordinator: coordinator
    readonly property alias view3D: view3D

    // On software renderers the view renders at a fraction of the window's resolution and is
    // scaled up to fill it.
    View3D {
        id: view3D
        objectName: "craglineView3D"
        readonly property real renderScale: coordinator.renderScale > 0 ? coordinator.renderScale : 1
        width: sceneView.width * renderScale
        height: sceneView.height * renderScale
        scale: 1 / renderScale
        transformOrigin: Item.TopLeft
    }

    SceneCoordinator {
        id: coordinator
        objectName: "craglineSceneCoordinator"
        view: view3D
        store: sceneView.store
    }

    // Camera control: orbit around the pitch, zoom with the wheel; a double click goes home.
    DragHandler {
        id: orbitDrag
        target: null
        property point last
        onActiveChanged: last = centroid.position
        onCentroidChanged: {
            if (!active)
                return
            coordinator.orbitCamera(centroid.position.x - last.x, centroid.position.y - last.y)
            last = centroid.position
        }
    }
    WheelHandler {
        target: null
        onWheel: event => coordinator.zoomCamera(event.angleDelta.y / 120)
    }
    TapHandler {
        onDoubleTapped: coordinator.resetCamera()
    }
}
