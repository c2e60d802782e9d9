// The hauled crate built in code when no crate asset ships: an orange case with a hazard band,
// ratchet straps, steel corner guards and a four-leg sling that meets the haul line 0.25 m
// above the crate's origin.
import QtQuick
import QtQuick3D
import Cragline3D

Node {
    PrincipledMaterial {
        id: shell
        baseColor: Qt.rgba(0.93, 0.36, 0.07, 1)
        roughness: 0.48
    }
    PrincipledMaterial {
        id: strap
        baseColor: Qt.rgba(0.06, 0.07, 0.09, 1)
        roughness: 0.7
    }
    PrincipledMaterial {
        id: steel
        baseColor: Qt.rgba(0.72, 0.74, 0.77, 1)
        roughness: 0.3
        metalness: 0.95
    }
    PrincipledMaterial {
        id: band
        baseColor: Qt.rgba(0.95, 0.82, 0.1, 1)
        roughness: 0.5
    }

    Model {
        geometry: CrateGeometry { part: CrateGeometry.Shell }
        materials: [shell]
    }
    Model {
        geometry: CrateGeometry { part: CrateGeometry.Band }
        materials: [band]
    }
    Model {
        geometry: CrateGeometry { part: CrateGeometry.Straps }
        materials: [strap]
    }
    Model {
        geometry: CrateGeometry { part: CrateGeometry.Fittings }
        materials: [steel]
    }
    Model {
        position: Qt.vector3d(0, 0.27, 0)
        eulerRotation.x: 90
        geometry: CrateGeometry { part: CrateGeometry.Shackle }
        materials: [steel]
    }
}
