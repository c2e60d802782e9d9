// Base of the scene's procedural meshes as Quick 3D geometry. A subclass builds its MeshData
// from its properties; the mesh is uploaded (interleaved position, normal, texture coordinate,
// tangent and binormal, 32-bit indices, bounds for culling and picking) once the object is
// complete and again whenever a subclass reports a change of shape.
#pragma once

#include <QPointer>
#include <QQuick3DGeometry>
#include <QQuick3DInstancing>

#include "scene_math/mesh_data.h"

namespace cragline {

class ProceduralGeometry : public QQuick3DGeometry {
  Q_OBJECT
  // The instance table a model draws this geometry with, if any. Quick 3D takes an instanced
  // model's extent from its geometry's bounds alone (when it fits the sun's shadow map around
  // the scene, for one), so with a table the bounds cover every instance. They follow the table
  // when it changes, which suits tables laid out once.
  Q_PROPERTY(QQuick3DInstancing* instancing READ instancing WRITE setInstancing NOTIFY instancingChanged)

 public:
  explicit ProceduralGeometry(QQuick3DObject* parent = nullptr);

  QQuick3DInstancing* instancing() const { return instancing_; }
  void setInstancing(QQuick3DInstancing* instancing);

 signals:
  void instancingChanged();

 protected:
  virtual MeshData buildMesh() const = 0;
  // Uploads a fresh mesh, unless QML is still setting the properties (then completion does).
  void rebuild();
  void componentComplete() override;

 private:
  void updateBounds();

  QPointer<QQuick3DInstancing> instancing_;
  QMetaObject::Connection tableConnection_;
  nimbrel::Vec3f meshMin_;
  nimbrel::Vec3f meshMax_;
};

}  // namespace cragline
