/*
 * Connects the pure mesh builders of the summit scene to QML geometry types. The cliff and the
 * crate have a property that triggers a rebuild through shapeChanged; the peaks and the cloud
 * layer are built from constants and connect nothing. Cliff and peaks share one noise function,
 * passed in as a pointer.
 */
#include "scene/summit_geometry.h"

#include "core/realism/procedural_weathering_baker.h"
#include "scene_math/cliff_face_mesh.h"
#include "scene_math/expedition_crate_mesh.h"
#include "scene_math/render_profile.h"
#include "scene_math/summit_world.h"

namespace cragline {

CliffFaceGeometry::CliffFaceGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &CliffFaceGeometry::shapeChanged, this, &CliffFaceGeometry::rebuild);
}

MeshData CliffFaceGeometry::buildMesh() const {
  // Starting from a fresh spec scales the full counts every time, so repeated changes of detail
  // don't compound.
  CliffFaceSpec face;
  // The floor of 8 keeps a coarse grid usable: 10 columns at detail 0.5 would be 5 and become 8.
  face.columns = scaledSegments(face.columns, detail_, 8);
  face.rows = scaledSegments(face.rows, detail_, 8);
  return makeCliffFace(face, &nimbrel::ProceduralWeatheringBaker::valueNoise);
}

PeakRangeGeometry::PeakRangeGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {}

MeshData PeakRangeGeometry::buildMesh() const {
  return makePeakRange(&nimbrel::ProceduralWeatheringBaker::valueNoise);
}

CloudLayerGeometry::CloudLayerGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {}

// Read from the same constant as the mesh, so a fade set up in QML meets the real rim.
float CloudLayerGeometry::radius() const {
  return kCloudLayer.radius;
}

float CloudLayerGeometry::fadeStart() const {
  return kCloudLayer.fadeStart;
}

MeshData CloudLayerGeometry::buildMesh() const {
  return makeCloudLayer(kCloudLayer);
}

CrateGeometry::CrateGeometry(QQuick3DObject* parent) : ProceduralGeometry(parent) {
  connect(this, &CrateGeometry::shapeChanged, this, &CrateGeometry::rebuild);
}

MeshData CrateGeometry::buildMesh() const {
  switch (part_) {
    case Part::Shell:
      return makeCratePart(CratePart::shell);
    case Part::Band:
      return makeCratePart(CratePart::band);
    case Part::Straps:
      return makeCratePart(CratePart::straps);
    case Part::Fittings:
      return makeCratePart(CratePart::fittings);
    case Part::Shackle:
      return makeCratePart(CratePart::shackle);
  }
  // Reached only by a value outside the enumerators, which yields an empty mesh.
  return {};
}

}  // namespace cragline
