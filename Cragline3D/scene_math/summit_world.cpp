/*
 * Works out how low and how near an orbiting view may go around the tower, and builds the flat
 * cloud sheet. towerClearance samples a ray through insideSummitTower, which compares each point
 * with the tower's ridge, face and back functions. That test uses the default CliffFaceSpec, so it
 * fits only a tower built from those values.
 */
#include "scene_math/summit_world.h"

#include <algorithm>
#include <cmath>

#include "expedition_pitch.h"

namespace cragline {

float lowestPitch(const OrbitRange& range, float distance, float targetY) {
  if (!(distance > 0.0f)) return range.minPitch;
  // The view's height is targetY + distance x sin(pitch), so this is the sine that puts it on the
  // floor. A floor 1 m below the target at distance 2 gives -0.5, or -30 degrees; the clamp keeps
  // asin defined.
  const float sine = std::clamp((range.floorY - targetY) / distance, -1.0f, 1.0f);
  return std::clamp(std::asin(sine), range.minPitch, range.maxPitch);
}

bool insideSummitTower(const nimbrel::Vec3f& point, CliffNoise noise) {
  static_assert(CliffFaceSpec{}.crestSegments > 0);
  const CliffFaceSpec spec;
  const nimbrel::Vec3f p = point - pitch::kCliffAt;
  if (p.x < spec.xMin || p.x > spec.xMax || p.y < spec.yMin) return false;
  // The crest rises at most 0.85 m above the ridge line between the face and the back.
  const float ridge = cliffRidgeHeight(p.x, noise, spec.seed);
  if (p.y > ridge + 0.85f) return false;
  // Within the crest the depths are read at the ridge line, the top edge of the face.
  const float y = std::min(p.y, ridge);
  return p.z <= cliffSurfaceZ(p.x, y, noise, spec.seed) && p.z >= cliffBackZ(p.x, y, noise, spec.seed);
}

float towerClearance(const nimbrel::Vec3f& target, const nimbrel::Vec3f& direction, const OrbitRange& range,
                     CliffNoise noise) {
  constexpr float kStep = 0.1f, kMargin = 0.45f;
  float lastInside = -1.0f;
  // The walk does not stop at the first exit, so a ray that leaves the rock and enters it again is
  // measured to its last inside sample. If that is at 1.2, the result is 1.2 + 0.1 + 0.45 = 1.75.
  for (float d = 0.0f; d <= range.maxDistance; d += kStep) {
    if (insideSummitTower(target + direction * d, noise)) lastInside = d;
  }
  return lastInside < 0.0f ? 0.0f : lastInside + kStep + kMargin;
}

MeshData makeCloudLayer(const CloudLayerSpec& spec) {
  MeshData mesh;
  const int rings = std::max(spec.rings, 1), segments = std::max(spec.segments, 3);
  MeshVertex centre;
  centre.position = {0.0f, spec.y, 0.0f};
  centre.normal = {0.0f, 1.0f, 0.0f};
  mesh.vertices.push_back(centre);
  for (int r = 1; r <= rings; ++r) {
    const float f = static_cast<float>(r) / static_cast<float>(rings);
    // Squaring f packs the rings near the centre: four rings lie at 1/16, 1/4, 9/16 and 1 of the
    // radius.
    const float radius = spec.radius * f * f;
    for (int s = 0; s < segments; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
      MeshVertex v;
      v.position = {radius * std::cos(a), spec.y, -radius * std::sin(a)};
      v.normal = {0.0f, 1.0f, 0.0f};
      v.u = f * f;
      v.v = static_cast<float>(s) / static_cast<float>(segments);
      mesh.vertices.push_back(v);
    }
  }
  // Counter-clockwise seen from above: angles grow from +x towards -z.
  const auto seg = static_cast<std::uint32_t>(segments);
  for (std::uint32_t s = 0; s < seg; ++s)
    mesh.indices.insert(mesh.indices.end(), {0u, 1u + s, 1u + (s + 1) % seg});
  for (int r = 1; r < rings; ++r) {
    const std::uint32_t inner = 1u + static_cast<std::uint32_t>(r - 1) * seg, outer = inner + seg;
    for (std::uint32_t s = 0; s < seg; ++s) {
      const std::uint32_t n = (s + 1) % seg;
      mesh.indices.insert(mesh.indices.end(),
                          {inner + s, outer + s, outer + n, inner + s, outer + n, inner + n});
    }
  }
  mesh.computeTangents();
  return mesh;
}

}  // namespace cragline
