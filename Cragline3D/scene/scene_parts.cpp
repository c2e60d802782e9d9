/*
 * Builds pieces of a Qt Quick 3D scene from C++. Nodes and models are created, adopted by their
 * parent, then given a position and a rotation in radians. A mesh model first wraps its mesh in a
 * geometry, passes that to the general model builder and finally makes the model its owner.
 */
#include "scene/scene_parts.h"

#include <QtQuick3D/private/qquick3dmodel_p.h>
#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dprincipledmaterial_p.h>

#include <cmath>

#include "scene/mesh_geometry.h"

namespace cragline {

void adopt(QQuick3DObject* parent, QQuick3DObject* child) {
  // setParent settles who deletes the child, setParentItem makes it part of the scene tree;
  // neither does the other's job.
  child->setParent(parent);
  child->setParentItem(parent);
}

void setEulerRadians(QQuick3DNode* node, const QVector3D& radians) {
  constexpr float kDegrees = 57.295779513f;
  node->setEulerRotation(radians * kDegrees);
}

void lookAt(QQuick3DNode* node, const QVector3D& target) {
  const QVector3D back = node->position() - target;
  // At zero distance there is no direction to normalise, so the node keeps the rotation it had.
  if (back.lengthSquared() <= 0.0f) return;
  node->setRotation(QQuaternion::fromDirection(back.normalized(), QVector3D(0.0f, 1.0f, 0.0f)));
}

QQuick3DNode* makeNode(QQuick3DNode* parent, const QVector3D& position, const QVector3D& eulerRadians) {
  auto* node = new QQuick3DNode;
  adopt(parent, node);
  node->setPosition(position);
  setEulerRadians(node, eulerRadians);
  return node;
}

QQuick3DModel* makeModel(QQuick3DNode* parent, QQuick3DGeometry* geometry, QQuick3DMaterial* material,
                         const QVector3D& position, const QVector3D& eulerRadians) {
  auto* model = new QQuick3DModel;
  adopt(parent, model);
  model->setGeometry(geometry);
  auto materials = model->materials();
  // The list property is a handle onto the model, so appending through this local copy changes the
  // model itself.
  materials.append(&materials, material);
  model->setPosition(position);
  setEulerRadians(model, eulerRadians);
  return model;
}

QQuick3DModel* makeMeshModel(QQuick3DNode* parent, const MeshData& mesh, QQuick3DMaterial* material,
                             const QVector3D& position, const QVector3D& eulerRadians) {
  auto* geometry = new MeshGeometry(mesh);
  QQuick3DModel* model = makeModel(parent, geometry, material, position, eulerRadians);
  geometry->setParent(model);
  return model;
}

QQuick3DPrincipledMaterial* makePbrMaterial(QQuick3DObject* owner, const QColor& baseColor, float roughness,
                                            float metalness) {
  auto* material = new QQuick3DPrincipledMaterial;
  material->setParent(owner);
  material->setBaseColor(baseColor);
  material->setRoughness(roughness);
  material->setMetalness(metalness);
  return material;
}

}  // namespace cragline
