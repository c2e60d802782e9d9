// An arm or a leg of the climber figure, hanging along -y from its joint at this node's
// origin: the upper part turned by `upperAngles`, the lower part by `lowerAngles` at the elbow
// or knee (Euler angles in degrees, lengths and radii in metres). Children go on the lower
// part, whose origin is the elbow or knee: the hand or the boot.
import QtQuick
import QtQuick3D
import Cragline3D

Node {
    id: limb

    property real upperLength
    property real lowerLength
    property real upperRadius
    property real lowerRadius
    property vector3d upperAngles
    property vector3d lowerAngles
    // The sleeve or trouser leg.
    property Material cloth
    default property alias end: lower.data

    eulerRotation: upperAngles

    Model {
        y: -limb.upperLength * 0.5
        geometry: CapsuleGeometry { radius: limb.upperRadius; length: limb.upperLength - limb.upperRadius }
        materials: [limb.cloth]
    }
    Node {
        id: lower
        y: -limb.upperLength
        eulerRotation: limb.lowerAngles

        Model {
            y: -limb.lowerLength * 0.5
            geometry: CapsuleGeometry { radius: limb.lowerRadius; length: limb.lowerLength - limb.lowerRadius }
            materials: [limb.cloth]
        }
    }
}
