/*
 * Keeps all shards in one growing list: bursts append to it and each step updates it in place, so
 * indices stay valid until a clear. The launch pattern depends only on the burst's arguments, with
 * no random numbers, so equal calls give equal debris.
 */
#include "core/physics/voronoi_fracture_debris.h"

#include <cmath>

namespace nimbrel {

std::size_t VoronoiFractureDebris::burst(const Vec3f& at, int chunkCount, float floorY) {
  const std::size_t first = shards_.size();
  if (chunkCount <= 0) return first;
  const int n = chunkCount > kMaxChunksPerBurst ? kMaxChunksPerBurst : chunkCount;
  constexpr float kPi = 3.1415925f;
  shards_.reserve(first + static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The three rotating indices vary the box shapes: i = 1 gives 1, 2, 0 and a size of 0.22 x
    // 0.21 x 0.14.
    const int a = i % 3, b = (i + 1) % 3, c = (i + 2) % 3;
    const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c);
    const float fi = static_cast<float>(i);
    const float theta = 2.0f * kPi * fi / static_cast<float>(n);
    const float ct = std::cos(theta), st = std::sin(theta);
    FractureShard s;
    s.position = {at.x + 0.35f * ct, at.y + 0.18f * fa, at.z + 0.35f * st};
    s.eulerAngles = {0.5f * fi, 0.8f * fi, 0.3f};
    s.vel = {1.9f * ct, 1.8f + 0.5f * fa, 1.9f * st};
    s.angVel = {3.2f, -2.7f, 2.1f};
    s.floorY = floorY;
    s.age = 0.0f;
    s.size = {0.16f + 0.06f * fa, 0.11f + 0.05f * fb, 0.14f + 0.04f * fc};
    shards_.push_back(s);
  }
  return first;
}

void VoronoiFractureDebris::step(float dt) {
  const std::size_t count = shards_.size();
  for (std::size_t i = 0; i < count; ++i) {
    FractureShard& s = shards_[i];
    s.movedLastStep = false;
    s.age += dt;
    if (s.age > kFreezeAge) continue;
    // The velocity test lets a shard that has just bounced, and so sits on the floor moving
    // upward, take off again.
    if (s.position.y <= s.floorY && s.vel.y <= 0.0f) continue;  // resting
    s.vel.y -= kGravity * dt;
    Vec3f p = s.position + s.vel * dt;
    if (p.y <= s.floorY) {
      // Landing at -4 m/s sends the shard back up at 1 m/s.
      s.vel.y = -0.25f * s.vel.y;
      s.vel.x *= 0.55f;
      s.vel.z *= 0.55f;
      p.y = s.floorY;
    }
    s.position = p;
    s.eulerAngles = s.eulerAngles + s.angVel * dt;
    s.movedLastStep = true;
  }
}

}  // namespace nimbrel
