/*
 * Derives one steering angle from speed and input, scales it per wheel, and moves each wheel's yaw
 * part of the way there on every step.
 */
#include "core/physics/ackermann_caster_swivel.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

void AckermannCasterSwivel::step(float dt, float speed, float steerInput) {
  // The negated test also sends a NaN dt to 0.05.
  const float h = !(dt < 0.05f) ? 0.05f : std::max(dt, 0.001f);
  wheelSpinRad += h * speed * 4.5f;

  float phi = 0.0f;
  if (std::fabs(speed) > 0.08f) {
    // Softer steering as speed grows, and mirrored when reversing.
    const float a = std::atan2(0.85f * steerInput, std::max(0.55f * std::fabs(speed), 0.42f));
    phi = speed < -0.1f ? a : -a;
    phi = std::clamp(phi, -0.78f, 0.78f);
  } else if (std::fabs(steerInput) > 0.1f) {
    phi = std::clamp(-0.42f * steerInput, -0.55f, 0.55f);
  }

  float leftTarget = 0.9f * phi;
  float rightTarget = 0.9f * phi;
  if (steerInput > 0.0f) {
    leftTarget = 1.12f * phi;
  } else if (steerInput < 0.0f) {
    rightTarget = 1.12f * phi;
  }

  // With h at most 0.05 this is at most 0.525, so a wheel closes in without overshooting.
  const float k = std::min(10.5f * h, 1.0f);
  frontLeftYawRad += k * (leftTarget - frontLeftYawRad);
  frontRightYawRad += k * (rightTarget - frontRightYawRad);
}

}  // namespace nimbrel
