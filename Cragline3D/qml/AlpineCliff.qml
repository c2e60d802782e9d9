// The summit massif built in code when no cliff asset ships: the granite tower of the pitch, a
// closed solid in the kit's weathered rock, and a ring of distant snow-capped peaks standing out
// of the cloud layer all around it.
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

    // The distant range in one mesh: hazy blue-grey rock below the snow line, snow above.
    Model {
        castsShadows: false
        receivesShadows: false
        geometry: PeakRangeGeometry {}
        materials: [
            PrincipledMaterial {
                baseColor: Qt.rgba(0.55, 0.62, 0.74, 1)
                roughness: 0.95
            },
            PrincipledMaterial {
                baseColor: Qt.rgba(0.93, 0.95, 0.99, 1)
                roughness: 0.7
            }
        ]
    }
}
