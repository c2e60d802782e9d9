// The summit massif built in code when no cliff asset ships: the granite face of the pitch in
// the kit's weathered concrete-grey rock, and five distant peaks in hazy blue-grey standing out
// of the cloud sea far behind and to the sides.
import QtQuick
import QtQuick3D
import NimbrelNextKit
import Cragline3D

Node {
    Model {
        geometry: CliffFaceGeometry {
            detail: SceneQuality.meshDetail
        }
        materials: [
            WeatheredMaterial {
                preset: "pouredConcrete"
                dimension: 128
            }
        ]
    }

    PrincipledMaterial {
        id: haze
        baseColor: Qt.rgba(0.72, 0.8, 0.92, 1)
        roughness: 0.95
    }
    Model {
        position: Qt.vector3d(-26, -6, -48)
        castsShadows: false
        receivesShadows: false
        geometry: PeakGeometry { height: 17; radius: 11; seed: 91 }
        materials: [haze]
    }
    Model {
        position: Qt.vector3d(-11, -6, -62)
        castsShadows: false
        receivesShadows: false
        geometry: PeakGeometry { height: 21; radius: 13; seed: 92 }
        materials: [haze]
    }
    Model {
        position: Qt.vector3d(19, -6, -55)
        castsShadows: false
        receivesShadows: false
        geometry: PeakGeometry { height: 15; radius: 12; seed: 93 }
        materials: [haze]
    }
    Model {
        position: Qt.vector3d(34, -6, -40)
        castsShadows: false
        receivesShadows: false
        geometry: PeakGeometry { height: 11; radius: 9; seed: 94 }
        materials: [haze]
    }
    Model {
        position: Qt.vector3d(7, -6, -75)
        castsShadows: false
        receivesShadows: false
        geometry: PeakGeometry { height: 24; radius: 15; seed: 95 }
        materials: [haze]
    }
}
