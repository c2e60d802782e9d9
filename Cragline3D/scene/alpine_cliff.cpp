/*
 * Builds the granite face from a noise-shaped grid and sets five noise-ragged cones behind it, all
 * as models under the caller's parent node. Each peak is computed as plain vertex and index data
 * first and then handed to makeMeshModel with one shared haze material. The detail factor thins
 * the face's grid but not the peaks.
 */
#include "scene/alpine_cliff.h"

#include <QtQuick3D/private/qquick3dmaterial_p.h>
#include <QtQuick3D/private/qquick3dmodel_p.h>
#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dprincipledmaterial_p.h>

#include <cmath>

#include "core/realism/procedural_weathering_baker.h"
#include "platform/realism/scene_kit_realism_quick3d.h"
#include "scene/cliff_face_mesh.h"
#include "scene/render_profile.h"
#include "scene/scene_parts.h"

namespace cragline {

namespace {

constexpr int kRockTextureSize = 128;

// A far peak: a cone-like spire with a ragged outline, snow above `snowLine` (metres of its height).
MeshData distantPeak(float height, float radius, std::uint32_t seed) {
  MeshData m;
  constexpr int kSegments = 28, kRows = 10;
  for (int r = 0; r <= kRows; ++r) {
    const float fr = static_cast<float>(r) / kRows;
    // Runs to kSegments inclusive: the last column repeats the first one's angle so that u can
    // reach 1 at the seam. That makes 11 rows of 29 vertices.
    for (int s = 0; s <= kSegments; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / kSegments;
      const float jag = nimbrel::ProceduralWeatheringBaker::valueNoise(static_cast<float>(s) / kSegments,
                                                                       fr * 0.5f, 8, seed);
      // The (1 - fr) factor shrinks the top row to radius 0, so its 29 vertices all meet at the
      // tip.
      const float rad = radius * (1.0f - fr) * (0.75f + 0.5f * jag);
      MeshVertex v;
      v.position = {std::sin(a) * rad, height * fr, std::cos(a) * rad};
      // The slope normal of a smooth cone; the raggedness is left out.
      v.normal = {std::sin(a) * height, radius * 0.9f, std::cos(a) * height};
      v.normal = v.normal / nimbrel::length(v.normal);
      v.u = static_cast<float>(s) / kSegments;
      v.v = fr;
      m.vertices.push_back(v);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      // A row is kSegments + 1 vertices long. For r = 1, s = 0 the corners are 29, 30, 58 and 59,
      // wound counter-clockwise seen from outside.
      const auto i0 = static_cast<std::uint32_t>(r * (kSegments + 1) + s);
      const std::uint32_t i1 = i0 + 1, i2 = i0 + kSegments + 1, i3 = i2 + 1;
      m.indices.insert(m.indices.end(), {i0, i1, i3, i0, i3, i2});
    }
  }
  m.computeTangents();
  return m;
}

}  // namespace

void buildCliffSubstitute(QQuick3DNode* parent, QQmlEngine& engine, float meshDetail) {
  auto* granite = qobject_cast<QQuick3DMaterial*>(nimbrel::NimbrelSceneKitRealism::makeWeatheredMaterial(
      engine, nimbrel::WeatheringMaterialPreset::pouredConcrete, kRockTextureSize, parent));
  CliffFaceSpec face;
  face.columns = scaledSegments(face.columns, meshDetail, 8);
  face.rows = scaledSegments(face.rows, meshDetail, 8);
  makeMeshModel(parent, makeCliffFace(face, &nimbrel::ProceduralWeatheringBaker::valueNoise), granite);

  // Distant peaks in hazy blue-grey, far behind and to the sides of the pitch.
  auto* haze = makePbrMaterial(parent, QColor::fromRgbF(0.72f, 0.8f, 0.92f), 0.95f);
  struct Peak {
    float x, z, height, radius;
  };
  const Peak peaks[] = {{-26.0f, -48.0f, 17.0f, 11.0f},
                        {-11.0f, -62.0f, 21.0f, 13.0f},
                        {19.0f, -55.0f, 15.0f, 12.0f},
                        {34.0f, -40.0f, 11.0f, 9.0f},
                        {7.0f, -75.0f, 24.0f, 15.0f}};
  std::uint32_t seed = 91;
  for (const Peak& p : peaks) {
    // The base is sunk to y = -6, so the 17 m peak tops out at 11. The rising seed varies the
    // outlines.
    QQuick3DModel* peak =
        makeMeshModel(parent, distantPeak(p.height, p.radius, seed++), haze, {p.x, -6.0f, p.z});
    peak->setCastsShadows(false);
    peak->setReceivesShadows(false);
  }
}

}  // namespace cragline
