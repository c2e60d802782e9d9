// The summit massif and the crate when no assets ship, as QML geometry types over the pure
// mesh builders: the granite face, the distant peaks and the parts of the hauled crate.
#pragma once

#include <QtQml/qqmlregistration.h>

#include "scene/procedural_geometry.h"

namespace cragline {

// The granite face of the pitch. `detail` (0, 1] scales the face's grid: the same surface,
// sampled more coarsely (the render profile's mesh detail).
class CliffFaceGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float detail MEMBER detail_ NOTIFY shapeChanged)

 public:
  explicit CliffFaceGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float detail_ = 1.0f;
};

// A distant peak standing on its base at the origin (heights and radii in metres); `seed`
// picks its ragged outline.
class PeakGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(float height MEMBER height_ NOTIFY shapeChanged)
  Q_PROPERTY(float radius MEMBER radius_ NOTIFY shapeChanged)
  Q_PROPERTY(int seed MEMBER seed_ NOTIFY shapeChanged)

 public:
  explicit PeakGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  float height_ = 10.0f;
  float radius_ = 8.0f;
  int seed_ = 91;
};

// One part of the hauled crate (see expedition_crate_mesh.h).
class CrateGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Part part MEMBER part_ NOTIFY shapeChanged)

 public:
  enum class Part { Shell, Band, Straps, Fittings, Shackle };
  Q_ENUM(Part)

  explicit CrateGeometry(QQuick3DObject* parent = nullptr);

 signals:
  void shapeChanged();

 protected:
  MeshData buildMesh() const override;

 private:
  Part part_ = Part::Shell;
};

}  // namespace cragline
