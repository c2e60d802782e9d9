// The expedition's 3D view: the summit pitch rendered live, stepped once per frame.
// Embed it anywhere and hand it the store; drag to look around, scroll to move closer.
import QtQuick
import QtQuick3D
import Cragline3D

Item {
    id: sceneView

    // The expedition to show and step.
    property CraglineStore store
    readonly property alias coordinator: coordinator
    readonly property alias view3D: view3D

    // On software renderers the view renders at a fraction of the window's resolution and is
    // scaled up to fill it.
    ExpeditionScene {
        id: view3D
        objectName: "craglineView3D"
        width: sceneView.width * SceneQuality.renderScale
        height: sceneView.height * SceneQuality.renderScale
        scale: 1 / SceneQuality.renderScale
        transformOrigin: Item.TopLeft
    }

    SceneCoordinator {
        id: coordinator
        objectName: "craglineSceneCoordinator"
        store: sceneView.store
        view: view3D
        ropeLinks: view3D.ropeLinks
        crate: view3D.crate
        cloudSea: view3D.cloudSea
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
            view3D.cameraOrbit.orbit(centroid.position.x - last.x, centroid.position.y - last.y)
            last = centroid.position
        }
    }
    WheelHandler {
        target: null
        onWheel: event => view3D.cameraOrbit.zoom(event.angleDelta.y / 120)
    }
    TapHandler {
        onDoubleTapped: view3D.cameraOrbit.reset()
    }
}
