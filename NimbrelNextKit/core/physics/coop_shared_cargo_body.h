// A fragile crate carried by several players at once: one rigid box with a scalar inertia,
// pulled by grab handles, under gravity and a horizontal drift. Hard floor impacts crack it,
// cost integrity and value, and at 5 % integrity or less shatter it for good.
#pragma once

#include <cstdint>
#include <span>

#include "core/physics/coop_grab_handle.h"
#include "core/physics/fragile_cargo_type.h"
#include "core/util/mat4.h"
#include "core/util/vec.h"

namespace nimbrel {

struct CoopSharedCargoBody {
  FragileCargoType cargo = FragileCargoType::blackBoxRecorder;
  Vec3f position;
  Vec3f velocity;
  float pitchRad = 0.0f;  // about x, kept within +-0.95
  float rollRad = 0.0f;   // about z, kept within +-0.95
  float yawRad = 0.0f;    // about y, unbounded
  Vec3f angularVel;       // rates of (pitch, yaw, roll)
  float integrity01 = 1.0f;
  std::int64_t currentValueUSD = 0;
  std::int64_t crackCount = 0;
  bool isShattered = false;
  float gravityMPS2 = 9.81f;

  CoopSharedCargoBody() = default;
  CoopSharedCargoBody(FragileCargoType cargo, const Vec3f& startPos, float gravityMPS2);

  // T(position) . Ry(yaw) . Rx(pitch) . Rz(roll), column-major.
  Mat4f worldTransform() const;

  // One step. currentForceXZ is a horizontal drift per kilogram (an acceleration, m/s^2).
  // dt is clamped to [0.002, 0.033].
  void step(std::span<const CoopGrabHandle> handles, float floorY, const Vec2f& currentForceXZ, float dt);

  // The damage of one impact at the given speed; grazes (and negative or NaN speeds) do nothing.
  void applyImpactDamage(float impulseSpeed);

  static constexpr float kMaxTiltRad = 0.95f;
  static constexpr float kShatterIntegrity = 0.05f;

  friend bool operator==(const CoopSharedCargoBody&, const CoopSharedCargoBody&) = default;
};

}  // namespace nimbrel
