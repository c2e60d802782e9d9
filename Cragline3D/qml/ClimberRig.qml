// The climber figure built in code when no rig asset ships: a jointed body (pelvis, torso, head
// with helmet, two-part arms and legs, boots), a harness with leg loops and carabiners and a
// small pack, posed through its joints. The figure's front is +z and its pelvis sits at the
// origin. Joint angles are Euler angles in degrees, each relative to its parent.
import QtQuick
import QtQuick3D
import Cragline3D

Node {
    id: rig

    property color jacketColor: "red"
    property color trousersColor: "dimgray"
    property color helmetColor: "yellow"
    property color packColor: "navy"
    // The belayer's pose on the ledge instead of the lead climber's on the wall.
    property bool belaying: false

    // Lead climber on the wall: right hand high at the top anchor, left hand on a lower hold,
    // one foot high-stepping and the other bridged out.
    readonly property var leadPose: ({
        spine: Qt.vector3d(-8, 0, 0),
        neck: Qt.vector3d(-28, 12, 0),  // looking up the pitch
        rightShoulder: Qt.vector3d(-160, 0, 14),
        rightElbow: Qt.vector3d(-18, 0, 0),
        leftShoulder: Qt.vector3d(-30, 0, -28),
        leftElbow: Qt.vector3d(-55, 0, 0),
        leftHip: Qt.vector3d(-62, 0, -14),
        leftKnee: Qt.vector3d(92, 0, 0),
        rightHip: Qt.vector3d(-12, 0, 22),
        rightKnee: Qt.vector3d(28, 0, 0)
    })
    // Belayer on the ledge: feet apart, sitting back into the harness, both hands at the device.
    readonly property var belayPose: ({
        spine: Qt.vector3d(14, 0, 0),  // sitting back against the rope
        neck: Qt.vector3d(-30, -10, 0),
        rightShoulder: Qt.vector3d(-38, 0, 16),
        rightElbow: Qt.vector3d(-82, 0, 0),
        leftShoulder: Qt.vector3d(-52, 0, -18),
        leftElbow: Qt.vector3d(-76, 0, 0),
        leftHip: Qt.vector3d(-24, 0, -10),
        leftKnee: Qt.vector3d(30, 0, 0),
        rightHip: Qt.vector3d(-8, 0, 12),
        rightKnee: Qt.vector3d(14, 0, 0)
    })
    readonly property var pose: belaying ? belayPose : leadPose

    PrincipledMaterial { id: jacket; baseColor: rig.jacketColor; roughness: 0.72 }
    PrincipledMaterial { id: trousers; baseColor: rig.trousersColor; roughness: 0.85 }
    PrincipledMaterial { id: helmet; baseColor: rig.helmetColor; roughness: 0.35 }
    PrincipledMaterial { id: pack; baseColor: rig.packColor; roughness: 0.8 }
    PrincipledMaterial { id: harness; baseColor: Qt.rgba(0.08, 0.09, 0.11, 1); roughness: 0.6 }
    PrincipledMaterial { id: skin; baseColor: Qt.rgba(0.78, 0.56, 0.43, 1); roughness: 0.6 }
    PrincipledMaterial { id: boot; baseColor: Qt.rgba(0.16, 0.14, 0.13, 1); roughness: 0.7 }
    PrincipledMaterial { id: metal; baseColor: Qt.rgba(0.78, 0.79, 0.82, 1); roughness: 0.28; metalness: 0.9 }

    // Pelvis with harness: waist belt, belay loop and leg loops with a carabiner at each side.
    Model {
        y: -0.02
        geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.16, 0.09, 0.1); chamfer: 0.05 }
        materials: [trousers]
    }
    Model {
        y: 0.06
        geometry: TorusGeometry {
            ringRadius: 0.158; pipeRadius: 0.022; ringSegments: 28; pipeSegments: 8
            stretch: Qt.vector3d(1, 1, 0.7)
        }
        materials: [harness]
    }
    Model {
        position: Qt.vector3d(0, -0.02, 0.11)
        eulerRotation.x: 90
        geometry: TorusGeometry { ringRadius: 0.045; pipeRadius: 0.012; ringSegments: 16; pipeSegments: 6 }
        materials: [metal]
    }
    Model {
        position: Qt.vector3d(-0.09, -0.11, 0)
        eulerRotation.z: -12
        geometry: TorusGeometry { ringRadius: 0.085; pipeRadius: 0.016; ringSegments: 20; pipeSegments: 6 }
        materials: [harness]
    }
    Model {
        position: Qt.vector3d(-0.15, -0.02, -0.03)
        eulerRotation.x: 90
        geometry: TorusGeometry {
            ringRadius: 0.03; pipeRadius: 0.007; ringSegments: 12; pipeSegments: 5
            stretch: Qt.vector3d(0.7, 1, 1.3)
        }
        materials: [metal]
    }
    Model {
        position: Qt.vector3d(0.09, -0.11, 0)
        eulerRotation.z: 12
        geometry: TorusGeometry { ringRadius: 0.085; pipeRadius: 0.016; ringSegments: 20; pipeSegments: 6 }
        materials: [harness]
    }
    Model {
        position: Qt.vector3d(0.15, -0.02, -0.03)
        eulerRotation.x: 90
        geometry: TorusGeometry {
            ringRadius: 0.03; pipeRadius: 0.007; ringSegments: 12; pipeSegments: 5
            stretch: Qt.vector3d(0.7, 1, 1.3)
        }
        materials: [metal]
    }

    Node {
        id: spine
        y: 0.06
        eulerRotation: rig.pose.spine

        Model {
            y: 0.24
            geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.175, 0.235, 0.115); chamfer: 0.07 }
            materials: [jacket]
        }
        // Pack on the back with a lid, compression strap and a coil of spare rope.
        Model {
            position: Qt.vector3d(0, 0.26, -0.18)
            geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.14, 0.19, 0.08); chamfer: 0.05 }
            materials: [pack]
        }
        Model {
            position: Qt.vector3d(0, 0.45, -0.18)
            geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.145, 0.05, 0.09); chamfer: 0.035 }
            materials: [harness]
        }
        Model {
            position: Qt.vector3d(0, 0.12, -0.26)
            eulerRotation.x: 90
            geometry: TorusGeometry { ringRadius: 0.1; pipeRadius: 0.026; ringSegments: 24; pipeSegments: 8 }
            materials: [harness]
        }

        Node {
            y: 0.5
            eulerRotation: rig.pose.neck

            Model {
                y: 0.02
                geometry: CapsuleGeometry { radius: 0.045; length: 0.05 }
                materials: [skin]
            }
            Model {
                position: Qt.vector3d(0, 0.15, 0.01)
                geometry: SphereGeometry { radius: 0.1; segments: 20 }
                materials: [skin]
            }
            Model {
                y: 0.17
                geometry: SphereGeometry { radius: 0.122; segments: 24; maxLatitude: 1.75 }
                materials: [helmet]
            }
            // Head lamp.
            Model {
                position: Qt.vector3d(0, 0.24, 0.105)
                geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.03, 0.018, 0.012); chamfer: 0.008 }
                materials: [metal]
            }
        }

        ClimberLimb {
            position: Qt.vector3d(-0.215, 0.42, 0)
            upperLength: 0.29
            lowerLength: 0.27
            upperRadius: 0.055
            lowerRadius: 0.047
            upperAngles: rig.pose.leftShoulder
            lowerAngles: rig.pose.leftElbow
            cloth: jacket

            Model {  // gloved hand
                y: -0.27 - 0.02
                geometry: CapsuleGeometry { radius: 0.05; length: 0.05 }
                materials: [boot]
            }
        }
        ClimberLimb {
            position: Qt.vector3d(0.215, 0.42, 0)
            upperLength: 0.29
            lowerLength: 0.27
            upperRadius: 0.055
            lowerRadius: 0.047
            upperAngles: rig.pose.rightShoulder
            lowerAngles: rig.pose.rightElbow
            cloth: jacket

            Model {  // gloved hand
                y: -0.27 - 0.02
                geometry: CapsuleGeometry { radius: 0.05; length: 0.05 }
                materials: [boot]
            }
        }
    }

    ClimberLimb {
        position: Qt.vector3d(-0.095, -0.06, 0)
        upperLength: 0.42
        lowerLength: 0.42
        upperRadius: 0.075
        lowerRadius: 0.06
        upperAngles: rig.pose.leftHip
        lowerAngles: rig.pose.leftKnee
        cloth: trousers

        Model {
            position: Qt.vector3d(0, -0.42 - 0.02, 0.045)
            geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.058, 0.055, 0.13); chamfer: 0.03 }
            materials: [boot]
        }
        Model {  // gaiter cuff where trouser meets boot
            y: -0.42 + 0.05
            geometry: CapsuleGeometry { radius: 0.066; length: 0.03 }
            materials: [boot]
        }
    }
    ClimberLimb {
        position: Qt.vector3d(0.095, -0.06, 0)
        upperLength: 0.42
        lowerLength: 0.42
        upperRadius: 0.075
        lowerRadius: 0.06
        upperAngles: rig.pose.rightHip
        lowerAngles: rig.pose.rightKnee
        cloth: trousers

        Model {
            position: Qt.vector3d(0, -0.42 - 0.02, 0.045)
            geometry: RoundedBoxGeometry { halfExtents: Qt.vector3d(0.058, 0.055, 0.13); chamfer: 0.03 }
            materials: [boot]
        }
        Model {  // gaiter cuff where trouser meets boot
            y: -0.42 + 0.05
            geometry: CapsuleGeometry { radius: 0.066; length: 0.03 }
            materials: [boot]
        }
    }
}
