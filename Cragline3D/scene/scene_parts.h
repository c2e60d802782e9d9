// Small helpers for assembling Qt Quick 3D content from C++: empty nodes, models of our own
// meshes and plain physically based materials. Every object is owned by its scene parent.
#pragma once

#include <QColor>
#include <QVector3D>

#include "scene/mesh_data.h"

class QQuick3DNode;
class QQuick3DModel;
class QQuick3DGeometry;
class QQuick3DMaterial;
class QQuick3DPrincipledMaterial;
class QQuick3DObject;

namespace cragline {

// Adds `child` under `parent` in the scene and hands it over for deletion.
void adopt(QQuick3DObject* parent, QQuick3DObject* child);

QQuick3DNode* makeNode(QQuick3DNode* parent, const QVector3D& position = {},
                       const QVector3D& eulerRadians = {});
QQuick3DModel* makeModel(QQuick3DNode* parent, QQuick3DGeometry* geometry, QQuick3DMaterial* material,
                         const QVector3D& position = {}, const QVector3D& eulerRadians = {});
// A model of a freshly built mesh; the geometry belongs to the model.
QQuick3DModel* makeMeshModel(QQuick3DNode* parent, const MeshData& mesh, QQuick3DMaterial* material,
                             const QVector3D& position = {}, const QVector3D& eulerRadians = {});

// A lit physically based material; owned by `owner`.
QQuick3DPrincipledMaterial* makePbrMaterial(QQuick3DObject* owner, const QColor& baseColor, float roughness,
                                            float metalness = 0.0f);

// Points a node's -z axis (the way cameras and lights face) from its position at `target`,
// keeping +y up.
void lookAt(QQuick3DNode* node, const QVector3D& target);

// Sets a node's Euler angles given in radians (Qt Quick 3D takes degrees).
void setEulerRadians(QQuick3DNode* node, const QVector3D& radians);

}  // namespace cragline
