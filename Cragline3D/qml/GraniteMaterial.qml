// The tower's rock: warm grey granite in large lighter and darker patches with a fine crystal
// grain and rare pink feldspar, thin dark cracks running up the faces, and snow lying wherever
// the surface faces up (the crest, ledges and shoulders) with a ragged edge. Everything follows
// the scene position, so the rock keeps its scale whatever the mesh's texture coordinates, and
// the grain and the cracks also bump the surface for the light.
import QtQuick
import QtQuick3D

CustomMaterial {
    // How strongly the grain and the cracks bump the surface.
    property real uBumpStrength: 0.9
    // Towards the sun; faces turned away from it take the open sky's light instead.
    property vector3d uSunDirection: Qt.vector3d(8, 9, 10).normalized()

    shadingMode: CustomMaterial.Shaded
    vertexShader: "shaders/granite.vert"
    fragmentShader: "shaders/granite.frag"
}
