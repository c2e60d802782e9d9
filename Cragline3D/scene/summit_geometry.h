// The summit massif and the crate when no assets ship, as QML geometry types over the pure
// mesh builders: the granite tower, the distant peaks, the cloud layer and the parts of the
// hauled crate.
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

// The ring of distant peaks as one mesh: subset 0 rock, subset 1 snow.
class PeakRangeGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit PeakRangeGeometry(QQuick3DObject* parent = nullptr);

 protected:
  MeshData buildMesh() const override;
};

// The cloud layer under the pitch, out to its sky-coloured rim (see summit_world.h).
class CloudLayerGeometry : public ProceduralGeometry {
  Q_OBJECT
  QML_ELEMENT
  // The rim's radius (metres) and the fraction of it out to which the layer is all cloud;
  // from there it fades into the sky colour at the rim.
  Q_PROPERTY(float radius READ radius CONSTANT)
  Q_PROPERTY(float fadeStart READ fadeStart CONSTANT)

 public:
  explicit CloudLayerGeometry(QQuick3DObject* parent = nullptr);
  float radius() const;
  float fadeStart() const;

 protected:
  MeshData buildMesh() const override;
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
