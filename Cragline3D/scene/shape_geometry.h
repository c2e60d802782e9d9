// The solid shapes the scene is made of, as QML geometry types. Sizes are metres, angles
// radians; every shape is centred on its origin.
//   Model { geometry: TorusGeometry { ringRadius: 0.08; pipeRadius: 0.02 } }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QVector3D>

#include "scene/procedural_geometry.h"

namespace cragline {

// A ring around +y: a tube of pipeRadius following a circle of ringRadius. `stretch` scales the
// shape along x, y and z (normals follow), for oval loops.
class TorusGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float ringRadius MEMBER ringRadius_ NOTIFY shapeChanged)
  Q_PROPERTY(float pipeRadius MEMBER pipeRadius_ NOTIFY shapeChanged)
  Q_PROPERTY(int ringSegments MEMBER ringSegments_ NOTIFY shapeChanged)
  Q_PROPERTY(int pipeSegments MEMBER pipeSegments_ NOTIFY shapeChanged)
  Q_PROPERTY(QVector3D stretch MEMBER stretch_ NOTIFY shapeChanged)

 public:
  explicit TorusGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float ringRadius_ = 1.0f;
  float pipeRadius_ = 0.25f;
  int ringSegments_ = 40;
  int pipeSegments_ = 14;
  QVector3D stretch_{1.0f, 1.0f, 1.0f};
};

// An upright cylinder with flat caps, from -height/2 to height/2.
class CylinderGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float radius MEMBER radius_ NOTIFY shapeChanged)
  Q_PROPERTY(float height MEMBER height_ NOTIFY shapeChanged)
  Q_PROPERTY(int segments MEMBER segments_ NOTIFY shapeChanged)

 public:
  explicit CylinderGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float radius_ = 1.0f;
  float height_ = 1.0f;
  int segments_ = 12;
};

// An upright capsule: `length` between the centres of its two hemispherical ends.
class CapsuleGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float radius MEMBER radius_ NOTIFY shapeChanged)
  Q_PROPERTY(float length MEMBER length_ NOTIFY shapeChanged)
  Q_PROPERTY(int segments MEMBER segments_ NOTIFY shapeChanged)

 public:
  explicit CapsuleGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float radius_ = 0.5f;
  float length_ = 1.0f;
  int segments_ = 14;
};

// A box of the given half extents whose edges and corners are rounded by `chamfer`.
class RoundedBoxGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVector3D halfExtents MEMBER halfExtents_ NOTIFY shapeChanged)
  Q_PROPERTY(float chamfer MEMBER chamfer_ NOTIFY shapeChanged)

 public:
  explicit RoundedBoxGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  QVector3D halfExtents_{0.5f, 0.5f, 0.5f};
  float chamfer_ = 0.05f;
};

// A sphere; a maxLatitude below pi (the polar angle from +y where the surface stops) cuts a cap
// off the bottom, pi/2 gives a dome.
class SphereGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float radius MEMBER radius_ NOTIFY shapeChanged)
  Q_PROPERTY(int segments MEMBER segments_ NOTIFY shapeChanged)
  Q_PROPERTY(float maxLatitude MEMBER maxLatitude_ NOTIFY shapeChanged)

 public:
  explicit SphereGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float radius_ = 1.0f;
  int segments_ = 24;
  float maxLatitude_ = 3.1415927f;
};

}  // namespace cragline
