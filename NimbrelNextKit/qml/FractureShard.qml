import QtQuick3D

// One piece of rock debris; the fracture controller gives it its box and the burst's material.
Model {
    objectName: "nmFractureShard"
    castsShadows: true
}
