// The summit as the camera sees it: the tower is a closed, well-shaped solid, the camera's range
// never shows the edge of the world, and the hauled crate hangs clear of the belayer.
#include "scene_math/summit_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/realism/procedural_weathering_baker.h"
#include "expedition_pitch.h"
#include "scene_math/cliff_face_mesh.h"
#include "scene_math/climber_envelope.h"
#include "scene_math/expedition_crate_mesh.h"
#include "scene_math/render_profile.h"

namespace cragline {
namespace {

using nimbrel::Vec3f;

constexpr float kPi = 3.14159265f;
const CliffNoise kNoise = &nimbrel::ProceduralWeatheringBaker::valueNoise;

// Vertices welded by position: a seam may split a vertex for its normals, never the surface.
struct Topology {
  int openEdges = 0;         // edges with one triangle
  int overusedEdges = 0;     // edges with more than two
  int misorientedEdges = 0;  // edges walked the same way by both of their triangles
  float minAngleDeg = 180.0f;
  double signedVolume = 0.0;
};

Topology topologyOf(const MeshData& mesh) {
  std::map<std::tuple<float, float, float>, int> ids;
  std::vector<int> weld(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vec3f& p = mesh.vertices[i].position;
    weld[i] = ids.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(ids.size())).first->second;
  }
  std::map<std::pair<int, int>, int> directed;
  Topology t;
  for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
    const Vec3f p[3] = {mesh.vertices[mesh.indices[k]].position, mesh.vertices[mesh.indices[k + 1]].position,
                        mesh.vertices[mesh.indices[k + 2]].position};
    for (int e = 0; e < 3; ++e) {
      ++directed[{weld[mesh.indices[k + e]], weld[mesh.indices[k + (e + 1) % 3]]}];
      const Vec3f a = p[(e + 1) % 3] - p[e], b = p[(e + 2) % 3] - p[e];
      const float la = nimbrel::length(a), lb = nimbrel::length(b);
      const float angle =
          la > 0.0f && lb > 0.0f ? std::acos(std::clamp(nimbrel::dot(a, b) / (la * lb), -1.0f, 1.0f)) : 0.0f;
      t.minAngleDeg = std::min(t.minAngleDeg, angle * 180.0f / kPi);
    }
    t.signedVolume += nimbrel::dot(p[0], nimbrel::cross(p[1], p[2])) / 6.0;
  }
  for (const auto& [edge, count] : directed) {
    if (edge.first == edge.second) continue;
    const auto reverse = directed.find({edge.second, edge.first});
    const int back = reverse == directed.end() ? 0 : reverse->second;
    if (count > 1) ++t.misorientedEdges;
    if (back == 0) ++t.openEdges;
    if (count + back > 2) ++t.overusedEdges;
  }
  return t;
}

// Fault: the summit was a one-sided sheet that vanished from behind, with a split crest and
// sliver triangles from the side. At every mesh detail the render profiles use, the tower
// must be closed, wound outwards and free of slivers.
TEST(SummitTower, IsAClosedSolidWithoutSlivers) {
  for (float detail : {qualityProfile().meshDetail, softwareProfile().meshDetail}) {
    SCOPED_TRACE(::testing::Message() << "detail " << detail);
    CliffFaceSpec spec;
    spec.columns = scaledSegments(spec.columns, detail, 8);
    spec.rows = scaledSegments(spec.rows, detail, 8);
    const MeshData tower = makeCliffFace(spec, kNoise);
    const Topology t = topologyOf(tower);
    EXPECT_EQ(t.openEdges, 0);
    EXPECT_EQ(t.overusedEdges, 0);
    EXPECT_EQ(t.misorientedEdges, 0);
    // Wound outwards: the enclosed volume is positive (and a tower's worth: tens of m^3).
    EXPECT_GT(t.signedVolume, 100.0);
    // No sliver: every corner of every triangle is at least 4 degrees.
    EXPECT_GE(t.minAngleDeg, 4.0f);
    // The back stays behind the face everywhere, so the solid never folds through itself.
    for (float x = spec.xMin; x <= spec.xMax; x += 0.37f) {
      for (float y = spec.yMin; y < cliffRidgeHeight(x, kNoise, spec.seed); y += 0.41f) {
        ASSERT_LE(cliffBackZ(x, y, kNoise, spec.seed), cliffSurfaceZ(x, y, kNoise, spec.seed) - 0.99f);
      }
    }
  }
}

// Fault: at the 40 m zoom the cloud sea was a small raft and the cliff and peaks had flat cut
// bottoms in the blue. For every camera place the orbit allows, each ray of the view that points
// down meets the cloud layer inside its rim (or only beyond the part that has faded to sky),
// within the far plane, and the bottoms of the solids are hidden under the layer.
TEST(SummitWorld, NoViewTheCameraAllowsShowsTheEdge) {
  const Vec3f target{0.1f, 3.0f, 0.2f};
  const CloudLayerSpec& layer = kCloudLayer;
  const float fadeRadius = layer.fadeStart * layer.radius;
  int downwardRays = 0;
  for (int yawStep = 0; yawStep < 6; ++yawStep) {
    const float yaw = static_cast<float>(yawStep) * kPi / 3.0f;
    for (float distance : {kSummitOrbit.minDistance, kSummitOrbit.maxDistance + 0.55f}) {
      for (float pitch : {lowestPitch(kSummitOrbit, distance, target.y), kSummitOrbit.maxPitch}) {
        SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " distance " << distance << " pitch " << pitch);
        const Vec3f eye = target + Vec3f{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                         std::cos(yaw) * std::cos(pitch)} *
                                       distance;
        ASSERT_GE(eye.y, kSummitOrbit.floorY - 1e-4f);
        ASSERT_LT(std::hypot(eye.x, eye.z), fadeRadius);
        // The view's rays: 46 degrees high, as wide as a 1920 x 1080 window.
        const Vec3f forward = (target - eye) / nimbrel::length(target - eye);
        const Vec3f right = nimbrel::cross(forward, Vec3f{0, 1, 0}) /
                            nimbrel::length(nimbrel::cross(forward, Vec3f{0, 1, 0}));
        const Vec3f up = nimbrel::cross(right, forward);
        const float halfH = std::tan(23.0f * kPi / 180.0f), halfW = halfH * 1920.0f / 1080.0f;
        for (int i = 0; i <= 16; ++i) {
          for (int j = 0; j <= 16; ++j) {
            const Vec3f d = forward + right * (halfW * (i / 8.0f - 1.0f)) + up * (halfH * (j / 8.0f - 1.0f));
            const Vec3f ray = d / nimbrel::length(d);
            if (ray.y >= 0.0f) continue;  // sky
            ++downwardRays;
            const float along = (layer.y - eye.y) / ray.y;
            const Vec3f hit = eye + ray * along;
            if (std::hypot(hit.x, hit.z) <= layer.radius) {
              ASSERT_LT(along, kCameraFar);
            } else {
              // Missed the sheet: then it crossed the rim band, which is sky-coloured.
              const float toRim = (std::hypot(hit.x, hit.z) - fadeRadius);
              ASSERT_GT(toRim, 0.0f);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(downwardRays, 1000);
  // The rim is inside the far plane from the farthest camera place.
  // (A camera backing out of the tower may stand up to 0.55 m beyond the longest distance.)
  EXPECT_LT(layer.radius + kSummitOrbit.maxDistance + 0.55f + nimbrel::length(target), kCameraFar);
  // The tower's base (and the peaks' bases, placed at y = -6) stay below the sheet.
  EXPECT_LT(CliffFaceSpec{}.yMin + pitch::kCliffAt.y, layer.y - 1.0f);
  for (const DistantPeak& peak : kDistantPeaks) {
    EXPECT_LT(peak.base.y + pitch::kCliffAt.y, layer.y - 1.0f);
    EXPECT_GT(peak.base.y + peak.height, layer.y + 5.0f);  // and stand well out of it
  }
  // The range draws as rock below and snow above.
  const MeshData range = makePeakRange(kNoise);
  ASSERT_EQ(range.subsets.size(), 2u);
  EXPECT_EQ(range.subsets[0].indexCount + range.subsets[1].indexCount, range.indices.size());
  EXPECT_GT(range.subsets[1].indexCount, 0u);
  const MeshData sheet = makeCloudLayer(layer);
  EXPECT_NEAR(sheet.boundsMax().x, layer.radius, 1e-3f);
  EXPECT_NEAR(sheet.boundsMin().y, layer.y, 1e-6f);
  EXPECT_EQ(topologyOf(sheet).misorientedEdges, 0);
  // Wound to face up, towards every camera place.
  const Vec3f a = sheet.vertices[sheet.indices[0]].position, b = sheet.vertices[sheet.indices[1]].position,
              c = sheet.vertices[sheet.indices[2]].position;
  EXPECT_GT(nimbrel::cross(b - a, c - a).y, 0.0f);
}

TEST(SummitWorld, LowestPitchKeepsTheCameraAboveTheFloor) {
  for (float distance : {3.0f, 5.0f, 12.0f, 40.0f}) {
    const float pitch = lowestPitch(kSummitOrbit, distance, 3.0f);
    EXPECT_GE(3.0f + distance * std::sin(pitch), kSummitOrbit.floorY - 1e-4f);
    EXPECT_GE(pitch, kSummitOrbit.minPitch);
  }
  // Close in, the pitch limit itself binds.
  EXPECT_FLOAT_EQ(lowestPitch(kSummitOrbit, 3.0f, 3.0f), kSummitOrbit.minPitch);
  EXPECT_FLOAT_EQ(lowestPitch(kSummitOrbit, 0.0f, 3.0f), kSummitOrbit.minPitch);
}

// Point p of the crate (crate frame) in the belayer's frame, with the crate node at `at` turned
// by the scene's sway angles.
Vec3f crateToBelayer(const Vec3f& p, const Vec3f& at, float yaw, float roll) {
  const Vec3f world = rotate(eulerXYZ(0.0f, yaw, roll), p) + at;
  const Vec3f rel = world - pitch::kBelayerAt;
  const float c = std::cos(-pitch::kBelayerYawRad), s = std::sin(-pitch::kBelayerYawRad);
  return {c * rel.x + s * rel.z, rel.y, -s * rel.x + c * rel.z};
}

// Fault: at full haul the crate covered the belayer. The crate hangs kCrateHangBelowHaulEnd
// below the haul rope's bottom pin, which at full haul is at y 2.95 and sways in x by up to
// 0.24 m (belay slack); the scene turns it by up to 0.18 rad of yaw and 0.12 rad of roll. Every
// point of every crate part keeps 2 cm clear of the belaying figure's boxes.
TEST(ExpeditionCrate, HangsClearOfTheBelayerAtFullHaul) {
  MeshData crate;
  for (CratePart part : {CratePart::shell, CratePart::band, CratePart::straps, CratePart::fittings}) {
    const MeshData m = makeCratePart(part);
    crate.vertices.insert(crate.vertices.end(), m.vertices.begin(), m.vertices.end());
  }
  constexpr float kMargin = 0.02f;
  const float fullHaulPinY = 4.2f - 1.25f;
  float closest = 1e9f;
  for (float sway : {0.06f, 0.24f}) {
    for (int k = 0; k <= 96; ++k) {
      const float phase = static_cast<float>(k) / 96.0f * 2.0f * kPi;
      const Vec3f at{pitch::kPackPinRestX + sway * std::sin(phase),
                     fullHaulPinY - pitch::kCrateHangBelowHaulEnd, pitch::kPackPinZ};
      for (float yaw : {-0.18f, 0.0f, 0.18f}) {
        for (float roll : {-0.12f, 0.0f, 0.12f}) {
          for (const MeshVertex& v : crate.vertices) {
            const Vec3f p = crateToBelayer(v.position, at, yaw, roll);
            for (const EnvelopeBox& box : kBelayerEnvelope) {
              const float gap = std::max({box.min.x - p.x, p.x - box.max.x, box.min.y - p.y, p.y - box.max.y,
                                          box.min.z - p.z, p.z - box.max.z});
              closest = std::min(closest, gap);
            }
          }
        }
      }
    }
  }
  EXPECT_GE(closest, kMargin);
  // Still a crate a climber would haul: the case is at least 25 x 30 x 15 cm.
  EXPECT_GE(kCrateCaseHalfExtents.x, 0.125f);
  EXPECT_GE(kCrateCaseHalfExtents.y, 0.15f);
  EXPECT_GE(kCrateCaseHalfExtents.z, 0.075f);
}

}  // namespace
}  // namespace cragline

namespace cragline {
namespace {

// The orbit's target lies inside the rock: from every side a camera close in backs out until it
// stands outside the tower, so it never looks at the solid from within (where it would vanish).
TEST(SummitWorld, TheCameraBacksOutOfTheTower) {
  const Vec3f target{0.1f, 3.0f, 0.2f};
  ASSERT_TRUE(insideSummitTower(target, kNoise));
  for (int yawStep = 0; yawStep < 12; ++yawStep) {
    for (float pitch : {-0.05f, 0.3f, 1.3f}) {
      const float yaw = static_cast<float>(yawStep) * kPi / 6.0f;
      const Vec3f dir{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
      const float clear = towerClearance(target, dir, kSummitOrbit, kNoise);
      SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " pitch " << pitch << " clearance " << clear);
      for (float d = std::max(clear, kSummitOrbit.minDistance); d <= kSummitOrbit.maxDistance; d += 0.25f) {
        ASSERT_FALSE(insideSummitTower(target + dir * d, kNoise)) << d;
      }
    }
  }
  // Straight out of the face (the home side) the way is short; out of the back it is longer.
  EXPECT_LT(towerClearance(target, {0, 0, 1}, kSummitOrbit, kNoise), 1.5f);
  EXPECT_GT(towerClearance(target, {0, 0, -1}, kSummitOrbit, kNoise), 3.0f);
}

}  // namespace
}  // namespace cragline
