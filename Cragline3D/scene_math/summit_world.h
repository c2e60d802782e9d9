// The edges of the summit world and the camera's room inside them. The cloud layer is a wide
// flat sheet whose rim fades into the sky colour; the camera orbits the pitch within the range
// below and never sinks to the sheet, so every view it allows looks down onto cloud or out into
// sky, and the bottoms of the tower and the peaks stay hidden beneath the sheet.
#pragma once

#include "scene_math/cliff_face_mesh.h"
#include "scene_math/mesh_data.h"

namespace cragline {

struct CloudLayerSpec {
  float y = -0.6f;        // height of the sheet (scene metres)
  float radius = 110.0f;  // its rim, well inside the camera's far plane from any camera place
  // The sheet is cloud out to fadeStart x radius and fades into the sky colour at the rim.
  float fadeStart = 0.45f;
  int rings = 24;
  int segments = 72;
};
inline constexpr CloudLayerSpec kCloudLayer{};

struct OrbitRange {
  float minDistance = 3.0f;
  float maxDistance = 40.0f;
  float minPitch = -0.35f;  // radians below the target's level
  float maxPitch = 1.3f;
  // The camera stays at or above this height: over the cloud puffs' tops.
  float floorY = 1.3f;
};
inline constexpr OrbitRange kSummitOrbit{};
inline constexpr float kCameraFar = 160.0f;

// Lowest pitch allowed at `distance` from a target at height `targetY`.
float lowestPitch(const OrbitRange& range, float distance, float targetY);

// Whether a scene point lies inside the summit tower (placed at pitch::kCliffAt), counting the
// whole height its crest may rise to.
bool insideSummitTower(const nimbrel::Vec3f& point, CliffNoise noise);

// How far from `target` along the unit `direction` the camera must be to stand clear of the
// tower (0 when the target is outside and the way out is free): the last point inside the
// solid within range.maxDistance, plus a margin wider than the camera's near plane.
float towerClearance(const nimbrel::Vec3f& target, const nimbrel::Vec3f& direction, const OrbitRange& range,
                     CliffNoise noise);

// The cloud layer: a flat disc at spec.y facing +y, centred on the origin, rings packed
// towards the middle. u runs from 0 at the centre to 1 at the rim, v around it.
MeshData makeCloudLayer(const CloudLayerSpec& spec);

}  // namespace cragline
