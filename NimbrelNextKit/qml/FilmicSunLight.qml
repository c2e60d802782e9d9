import QtQuick3D

// The sun light the filmic sky gives a sun node that carries none; the sky phase sets it up.
DirectionalLight {
    objectName: "nmSunLight"
}
