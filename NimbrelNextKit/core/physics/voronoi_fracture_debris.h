// The debris simulation behind the fracture controller: a burst spawns a ring of small
// chamfered boxes thrown outward and upward; every step moves them under gravity with a damped
// bounce on their floor and spins them while they fly. A shard older than three seconds
// freezes where it is. Renderer-free: the scene adapter copies poses onto its nodes.
#pragma once

#include <cstddef>
#include <vector>

#include "core/util/vec.h"

namespace nimbrel {

struct FractureShard {
  Vec3f position;     // world (root-node) coordinates
  Vec3f eulerAngles;  // radians, x, y, z
  Vec3f vel;          // m/s
  Vec3f angVel;       // rad/s added to the Euler angles; constant for the shard's life
  float floorY = 0.0f;
  float age = 0.0f;
  Vec3f size;  // box width (x), height (y), length (z) in metres
  // True when the last step wrote a new pose; resting and frozen shards only age.
  bool movedLastStep = false;

  friend bool operator==(const FractureShard&, const FractureShard&) = default;
};

class VoronoiFractureDebris {
 public:
  static constexpr float kChamferRadius = 0.02f;
  static constexpr float kFreezeAge = 3.0f;
  static constexpr float kGravity = 9.81f;
  // A burst never adds more shards than this, whatever count it is asked for.
  static constexpr int kMaxChunksPerBurst = 512;

  // Adds chunkCount shards on a ring around `at` (a non-positive count adds none) and returns
  // the index of the first new shard. Earlier shards remain.
  std::size_t burst(const Vec3f& at, int chunkCount, float floorY);
  void step(float dt);
  void clear() { shards_.clear(); }

  const std::vector<FractureShard>& shards() const { return shards_; }
  // Frozen shards included.
  std::size_t activeShardCount() const { return shards_.size(); }

 private:
  std::vector<FractureShard> shards_;
};

}  // namespace nimbrel
