/*
 * Simulates a carried crate as one rigid box. Each step sums gravity, drift and the pull of the
 * active handles into a force and a torque, integrates them with damping, then resolves the floor.
 * A hard enough landing passes its speed to applyImpactDamage, which lowers integrity and
 * recomputes the value from it. Mass, inertia and damage limits come from the cargo kind.
 */
#include "core/physics/coop_shared_cargo_body.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {
// Integer part toward zero. Integrity is a public field, so a caller may have stored a value
// the body would never produce; anything that is not a representable amount counts as 0.
std::int64_t wholeDollars(float amount) {
  // Written as a negated range so NaN fails too; casting a value outside the 64-bit range would be
  // undefined.
  if (!(amount > -9.0e18f && amount < 9.0e18f)) return 0;
  return static_cast<std::int64_t>(amount);
}
}  // namespace

CoopSharedCargoBody::CoopSharedCargoBody(FragileCargoType cargo, const Vec3f& startPos, float gravityMPS2)
    : cargo(cargo), position(startPos), currentValueUSD(initialValueUSD(cargo)), gravityMPS2(gravityMPS2) {}

Mat4f CoopSharedCargoBody::worldTransform() const {
  return Mat4f::translation(position) * Mat4f::rotationY(yawRad) * Mat4f::rotationX(pitchRad) *
         Mat4f::rotationZ(rollRad);
}

void CoopSharedCargoBody::step(std::span<const CoopGrabHandle> handles, float floorY,
                               const Vec2f& currentForceXZ, float dt) {
  // A NaN dt fails the comparison and becomes 0.002.
  float stepDt = dt >= 0.002f ? dt : 0.002f;
  stepDt = std::min(stepDt, 0.033f);

  const float m = massKg(cargo);
  const float inertia = rotationalInertia(cargo);
  const float halfHeight = halfExtentsM(cargo).y;

  // Drift is an acceleration, so it is multiplied by mass to act as a force. The y of the 2D
  // vector is world z.
  Vec3f force{currentForceXZ.x * m, -m * gravityMPS2, currentForceXZ.y * m};
  Vec3f torque{};

  // Taken once before anything moves, so all handles pull on the same pose.
  const Mat4f body = worldTransform();
  bool anyGrabbing = false;
  for (const CoopGrabHandle& handle : handles) {
    if (!handle.isGrabbing) continue;
    anyGrabbing = true;
    const float k = handle.gripStrengthN;
    const Vec3f grabPoint = body.transformPoint(handle.localAnchor);
    const Vec3f lever = grabPoint - position;
    const Vec3f stretch = handle.handTargetWorld - grabPoint;
    // Velocity of the held point itself, including the part due to spin, so the damping also
    // resists rotation.
    const Vec3f pointVelocity = velocity + cross(angularVel, lever);
    Vec3f pull = k * stretch - (0.14f * k) * pointVelocity;
    // Equals the spring force at 1.45 m of stretch. With k = 400 the cap is 580 N, so a 2 m
    // stretch at rest is cut from 800 N to 580 N with its direction kept.
    const float cap = 1.45f * k;
    const float pullLength = length(pull);
    if (pullLength > cap) pull = pull * (cap / pullLength);
    force += pull;
    torque += cross(lever, pull);
  }

  const float linearRate = anyGrabbing ? 1.85f : 0.22f;
  const float angularRate = anyGrabbing ? 3.1f : 0.38f;
  const float linearFactor = std::max(1.0f - linearRate * stepDt, 0.0f);
  const float angularFactor = std::max(1.0f - angularRate * stepDt, 0.0f);

  // Velocity is updated before position, which then uses the new velocity; the reverse order would
  // make the springs less stable.
  velocity = (velocity + force / m * stepDt) * linearFactor;
  position += velocity * stepDt;

  angularVel = (angularVel + torque / inertia * stepDt) * angularFactor;
  pitchRad = std::clamp(pitchRad + angularVel.x * stepDt, -kMaxTiltRad, kMaxTiltRad);
  yawRad += angularVel.y * stepDt;
  rollRad = std::clamp(rollRad + angularVel.z * stepDt, -kMaxTiltRad, kMaxTiltRad);

  if (floorY + halfHeight > position.y) {
    // Saved before the bounce below reverses the vertical velocity, otherwise the impact would be
    // lost.
    const float downwardSpeed = velocity.y <= 0.0f ? -velocity.y : 0.0f;
    position.y = floorY + halfHeight;
    if (velocity.y < 0.0f) velocity.y = -0.24f * velocity.y;
    const float impactSpeed = downwardSpeed + 0.65f * length(angularVel);
    const float friction = std::max(1.0f - 4.5f * stepDt, 0.0f);
    velocity.x *= friction;
    velocity.z *= friction;
    if (impactSpeed > crackSpeed(cargo)) applyImpactDamage(impactSpeed);
  }
}

void CoopSharedCargoBody::applyImpactDamage(float impulseSpeed) {
  // A blackBoxRecorder hitting at 9.5 has severity 1 and loses 0.26 integrity, leaving 0.74 of a
  // full crate and a value of about 129,500.
  const float severity = impulseSpeed / fractureThreshold(cargo);
  if (!(severity >= 0.0f)) return;  // negative or NaN
  const float d = severity * 0.26f;
  if (d < 0.65f && d <= 0.03f) return;  // a graze neither damages nor counts
  const float damage = std::min(d, 0.65f);
  integrity01 = std::max(integrity01 - damage, 0.0f);
  crackCount += 1;
  currentValueUSD = wholeDollars(integrity01 * static_cast<float>(initialValueUSD(cargo)));
  if (integrity01 <= kShatterIntegrity) {
    isShattered = true;
    // Overrides the proportional value above, which may still be positive at up to 5 % integrity.
    currentValueUSD = 0;
  }
}

}  // namespace nimbrel
