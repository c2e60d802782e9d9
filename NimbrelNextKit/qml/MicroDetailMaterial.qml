import QtQuick
import QtQuick3D

// A physically based look with the kit's world-space micro detail: two interfering sine
// gratings darken cavities and vary roughness, following the scene position so neighbouring
// objects share one pattern. The base is described by the u* properties and the three optional
// maps (a map counts when its flag is 1); the pattern's numbers come from the realism
// enhancer's micro-detail parameters.
CustomMaterial {
    property real uFrequency: 1.0
    property real uFrequencyZ: 1.0
    property real uFrequencyDiag: 1.0
    property real uFrequencyDiagZ: 1.0
    property real uCavityDepth: 0.0
    property real uCavityLift: 0.0
    property real uStrength: 0.05
    property real uRoughnessSpread: 0.0
    property color uBaseColor: "white"
    property real uRoughness: 0.0
    property real uMetalness: 0.0
    property real uNormalStrength: 1.0
    property real uUseBaseColorMap: 0.0
    property real uUseRoughnessMap: 0.0
    property real uUseNormalMap: 0.0
    property TextureInput baseColorMap: TextureInput { enabled: false }
    property TextureInput roughnessMap: TextureInput { enabled: false }
    property TextureInput normalMap: TextureInput { enabled: false }

    shadingMode: CustomMaterial.Shaded
    vertexShader: "shaders/micro_detail.vert"
    fragmentShader: "shaders/micro_detail.frag"
}
