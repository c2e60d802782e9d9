// The cloud puffs' material: a bright, rough cloud white that thins out towards each puff's
// outline (where the surface turns away from the viewer), so the puffs read as soft cloud
// rather than as solid balls, and whose undersides take a cool shade.
import QtQuick
import QtQuick3D

CustomMaterial {
    // Opacity where a puff faces the viewer.
    property real uOpacity: 0.92

    shadingMode: CustomMaterial.Shaded
    sourceBlend: CustomMaterial.SrcAlpha
    destinationBlend: CustomMaterial.OneMinusSrcAlpha
    fragmentShader: "shaders/cloud_puff.frag"
}
