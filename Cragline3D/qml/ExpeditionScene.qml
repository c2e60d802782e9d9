// The summit pitch at 3,840 m: camera, sun, bounce and sky light, the granite cliff with its
// distant peaks, two climbers, the hauled crate, three anchor rings, the two glowing ropes and
// the cloud sea below. Positions are scene metres, angles written as radians converted to
// degrees. The frame loop (SceneCoordinator) moves the rope links, the crate and the cloud sea;
// the rock debris joins the scene at run time. Each of the cliff, the climbers and the crate is
// a glTF asset from FabAssets when one ships, else built in code.
import QtQuick
import QtQuick3D
import NimbrelNextKit
import Cragline3D

View3D {
    id: scene

    readonly property alias ropeLinks: ropeLinks
    readonly property alias crate: crate
    readonly property alias cloudSea: cloudSea
    readonly property alias cameraOrbit: orbit

    function degrees(radians) {
        return radians * 180 / Math.PI
    }

    camera: camera
    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Color
        clearColor: Qt.rgba(0.3, 0.48, 0.74, 1)
        aoStrength: 0
        antialiasingMode: SceneQuality.msaaSamples > 0 ? SceneEnvironment.MSAA : SceneEnvironment.NoAA
        antialiasingQuality: SceneQuality.msaaSamples >= 8 ? SceneEnvironment.VeryHigh
                           : SceneQuality.msaaSamples >= 4 ? SceneEnvironment.High
                           : SceneEnvironment.Medium
    }

    CameraOrbit {
        id: orbit
        home: Qt.vector3d(5.2, 4.4, 10.6)
        target: Qt.vector3d(0.1, 3.0, 0.2)
    }

    PerspectiveCamera {
        id: camera
        fieldOfView: 46
        clipNear: 0.1
        clipFar: 160  // kCameraFar: the cloud layer's rim is inside it from every camera place
        position: orbit.position
        rotation: orbit.rotation
    }

    // The sun: intensity 760 where 1000 is full strength. The scene is in metres, so the shadow
    // camera's range and bias are metres too.
    DirectionalLight {
        color: Qt.rgba(1.0, 0.86, 0.68, 1)
        brightness: 0.76
        position: Qt.vector3d(8, 12, 10)
        rotation: ScenePlacement.lookRotation(position, Qt.vector3d(0, 3, 0))
        castsShadow: true
        shadowMapQuality: SceneQuality.shadowMapSize >= 2048 ? Light.ShadowMapQualityVeryHigh
                        : SceneQuality.shadowMapSize >= 1024 ? Light.ShadowMapQualityHigh
                        : SceneQuality.shadowMapSize >= 512 ? Light.ShadowMapQualityMedium
                        : Light.ShadowMapQualityLow
        shadowMapFar: 40
        shadowBias: 0.02
        shadowFactor: 68
        // The soft edge: the shadow is blurred 3.5 shadow-filter units to each side of its edge;
        // shadowFilter takes the whole width across the edge, 2 x 3.5.
        shadowFilter: 7
    }

    // Warm light bounced off the sunlit rock, tinted by the kit's radiance cache.
    NeuralBounceLight {
        fill: BounceLighting.fill(Qt.vector3d(4, 6, 6), Qt.vector3d(0.95, 0.76, 0.54),
                                  Qt.vector3d(0.42, 0.66, 0.94))
        intensity: 190
    }

    // Sky fill: Quick 3D has no hemispheric ambient, so the cool light the open sky pours onto
    // everything from above comes from a soft, shadowless light in the sky colour.
    DirectionalLight {
        objectName: "craglineSkyFill"
        color: Qt.rgba(0.42, 0.66, 0.94, 1)
        // The open sky also lights the faces turned away from both lights (the tower's back).
        ambientColor: Qt.rgba(0.16, 0.19, 0.24, 1)
        brightness: 0.5
        castsShadow: false
        position: Qt.vector3d(-2, 12, 6)
        rotation: ScenePlacement.lookRotation(position, Qt.vector3d(0, 0, 0))
    }

    FabAssetSlot {
        position: ExpeditionPitch.cliffAt
        asset: "fab_cg_alpine_cliff"
        substitute: Component { AlpineCliff {} }
    }

    // The lead climber on the wall and the belayer on the ledge: two independent loads of the rig.
    FabAssetSlot {
        position: ExpeditionPitch.leadClimberAt
        eulerRotation: Qt.vector3d(0, scene.degrees(ExpeditionPitch.leadClimberYawRad), 0)
        asset: "fab_cg_climber_rig"
        substitute: Component {
            ClimberRig {
                jacketColor: Qt.rgba(0.86, 0.16, 0.12, 1)
                trousersColor: Qt.rgba(0.2, 0.22, 0.26, 1)
                helmetColor: Qt.rgba(0.98, 0.86, 0.12, 1)
                packColor: Qt.rgba(0.16, 0.3, 0.5, 1)
            }
        }
    }
    FabAssetSlot {
        position: ExpeditionPitch.belayerAt
        eulerRotation: Qt.vector3d(0, scene.degrees(ExpeditionPitch.belayerYawRad), 0)
        asset: "fab_cg_climber_rig"
        substitute: Component {
            ClimberRig {
                belaying: true
                jacketColor: Qt.rgba(0.1, 0.46, 0.78, 1)
                trousersColor: Qt.rgba(0.24, 0.2, 0.17, 1)
                helmetColor: Qt.rgba(0.95, 0.95, 0.93, 1)
                packColor: Qt.rgba(0.7, 0.3, 0.1, 1)
            }
        }
    }

    // The crate's node follows the end of the haul line whether or not anything loads into it.
    FabAssetSlot {
        id: crate
        objectName: "craglineCrate"
        position: ExpeditionPitch.crateStart
        asset: "fab_cg_expedition_crate"
        substitute: Component { ExpeditionCrate {} }
    }

    // Anchor rings: one glowing material, no lighting.
    PrincipledMaterial {
        id: ringMaterial
        lighting: PrincipledMaterial.NoLighting
        baseColor: Qt.rgba(0.14, 0.96, 0.84, 1)
    }
    TorusGeometry {
        id: ringShape
        ringRadius: 0.08
        pipeRadius: 0.02
        ringSegments: 40
        pipeSegments: 14
    }
    Repeater3D {
        model: ExpeditionPitch.anchorRings
        Model {
            required property vector3d modelData
            position: modelData
            eulerRotation.x: scene.degrees(Math.PI / 2)
            geometry: ringShape
            materials: [ringMaterial]
        }
    }

    // The two ropes: 13 climbing-rope and 9 haul-rope links, unit cylinders stretched between
    // rope nodes, all in one glowing material.
    Model {
        objectName: "craglineRopeLinks"
        geometry: CylinderGeometry {
            radius: 1
            height: 1
            segments: 12
        }
        instancing: RopeLinkInstancing {
            id: ropeLinks
            climbingRadius: 0.024
            haulRadius: 0.02
        }
        materials: [
            PrincipledMaterial {
                baseColor: Qt.rgba(0.98, 0.76, 0.14, 1)
                emissiveFactor: Qt.vector3d(0.96 * 0.65, 0.62 * 0.65, 0.08 * 0.65)
                roughness: 0.55
            }
        ]
    }

    CloudLayer {
        skyColor: scene.environment.clearColor
    }

    // The cloud sea: 16 flattened puffs in three sizes sharing one soft material that fades
    // towards their outlines; the node drifts sideways over time.
    Node {
        id: cloudSea
        objectName: "craglineCloudSea"

        Model {
            objectName: "craglineCloudPuffs"
            castsShadows: false
            geometry: SphereGeometry {
                radius: 1
                segments: SceneQuality.segments(36, 12)
                instancing: puffs
            }
            instancing: CloudSeaInstancing {
                id: puffs
                depthSortingEnabled: true
            }
            materials: [
                CloudPuffMaterial {}
            ]
        }
    }
}
