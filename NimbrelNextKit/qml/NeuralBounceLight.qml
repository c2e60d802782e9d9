import QtQuick
import QtQuick3D
import NimbrelNextKit

// The scene's colour-matched ambient bounce light, named "nmNeuralBounceGI". Quick 3D has no
// stand-alone ambient light, so this is a directional light whose direct part lies far below
// one 8-bit step and whose ambient colour carries the fill. (A brightness of exactly zero would
// switch the whole light off, ambient included.)
//   NeuralBounceLight { fill: BounceLighting.fill(warmEmitter, warmColor, coolSkyColor); intensity: 190 }
DirectionalLight {
    // The fill colour: red, green and blue in 0…1.
    property vector3d fill
    // How strongly the fill lights the scene; 1000 is full strength.
    property real intensity: 1000

    objectName: "nmNeuralBounceGI"
    brightness: 0.0001
    castsShadow: false
    ambientColor: BounceLighting.ambientColor(fill, intensity)
}
