// The cloud layer under the pitch: a wide sheet of soft cloud that fades into the sky colour
// at its rim, so the world reaches the horizon from every place the camera can go. The tower's
// and the peaks' bottoms end under it.
import QtQuick
import QtQuick3D
import Cragline3D

Model {
    id: layer

    // The scene's background colour, which the rim fades into.
    property color skyColor
    function linear(c) {
        return Qt.vector3d(Math.pow(c.r, 2.2), Math.pow(c.g, 2.2), Math.pow(c.b, 2.2))
    }

    castsShadows: false
    receivesShadows: false
    geometry: CloudLayerGeometry { id: sheet }
    materials: [
        CustomMaterial {
            shadingMode: CustomMaterial.Unshaded
            vertexShader: "shaders/cloud_layer.vert"
            fragmentShader: "shaders/cloud_layer.frag"
            property real uRadius: sheet.radius
            property real uFadeStart: sheet.fadeStart
            property vector3d uCloudColor: layer.linear(Qt.rgba(0.97, 0.96, 0.95, 1))
            property vector3d uShadeColor: layer.linear(Qt.rgba(0.8, 0.83, 0.89, 1))
            property vector3d uSkyColor: layer.linear(layer.skyColor)
        }
    ]
}
