/*
 * Turns the shape properties set from QML into meshes. A changed property emits shapeChanged,
 * which each constructor connects to rebuild, and buildMesh then reads the current members and
 * appends one shape to an empty mesh. The builders keep no state between calls, so a mesh depends
 * only on the property values at that moment.
 */
#include "scene/shape_geometry.h"

namespace cragline {

namespace {

nimbrel::Vec3f toVec(const QVector3D& v) {
  return {v.x(), v.y(), v.z()};
}

}  // namespace

TorusGeometry::TorusGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &TorusGeometry::shapeChanged, this, &TorusGeometry::rebuild);
}

MeshData TorusGeometry::buildMesh() const {
  MeshData mesh;
  appendTorus(mesh, ringRadius_, pipeRadius_, ringSegments_, pipeSegments_, scaledBy(toVec(stretch_)));
  return mesh;
}

CylinderGeometry::CylinderGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &CylinderGeometry::shapeChanged, this, &CylinderGeometry::rebuild);
}

MeshData CylinderGeometry::buildMesh() const {
  MeshData mesh;
  appendCylinder(mesh, radius_, height_, segments_);
  return mesh;
}

CapsuleGeometry::CapsuleGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &CapsuleGeometry::shapeChanged, this, &CapsuleGeometry::rebuild);
}

MeshData CapsuleGeometry::buildMesh() const {
  MeshData mesh;
  // The round ends add a radius each to the length: the defaults stand 1 + 2 * 0.5 = 2 m tall.
  appendCapsule(mesh, radius_, length_, segments_);
  return mesh;
}

RoundedBoxGeometry::RoundedBoxGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &RoundedBoxGeometry::shapeChanged, this, &RoundedBoxGeometry::rebuild);
}

MeshData RoundedBoxGeometry::buildMesh() const {
  MeshData mesh;
  // Half extents run from the centre, so the default 0.5 gives a side of 1 m.
  appendRoundedBox(mesh, toVec(halfExtents_), chamfer_);
  return mesh;
}

SphereGeometry::SphereGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &SphereGeometry::shapeChanged, this, &SphereGeometry::rebuild);
}

MeshData SphereGeometry::buildMesh() const {
  MeshData mesh;
  appendSphere(mesh, radius_, segments_, maxLatitude_);
  return mesh;
}

}  // namespace cragline
