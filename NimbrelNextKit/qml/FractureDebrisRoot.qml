import QtQuick3D

// The node the fracture controller spawns its shards under; its owner puts it in a scene.
Node {
    objectName: "nmVoronoiFractureRoot"
}
