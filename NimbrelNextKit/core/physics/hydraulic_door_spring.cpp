#include "core/physics/hydraulic_door_spring.h"

#include <algorithm>
#include <cmath>

#include "core/physics/mechanism_time_step.h"

namespace nimbrel {

void HydraulicDoorSpring::triggerOpen(bool withVaporBurst) {
  targetAngleRad = maxOpenRad_;
  if (withVaporBurst && angleRad < 0.25f) vaporBurst01 = 1.0f;
}

void HydraulicDoorSpring::step(float dt, bool holdOpen) {
  const float h = mechanism::clampStep(dt, 0.033f);
  const float target = holdOpen ? maxOpenRad_ : 0.0f;
  targetAngleRad = target;
  angularVelocity += ((target - angleRad) * stiffness_ - angularVelocity * damping_) * h;
  // The hinge stop allows a 6 % overshoot; the upper bound goes first so a negative maximum
  // still leaves the door shut rather than inverted.
  angleRad = std::max(std::min(angleRad + angularVelocity * h, 1.06f * maxOpenRad_), 0.0f);
  if (holdOpen && angleRad > 0.35f) {
    vaporBurst01 = std::min(vaporBurst01 + 1.2f * h, 1.0f);
  } else {
    vaporBurst01 = std::max(vaporBurst01 - 0.9f * h, 0.0f);
  }
}

int HydraulicDoorSpring::openPercent() const {
  const float r = angleRad / (maxOpenRad_ < 0.01f ? 0.01f : maxOpenRad_);
  if (std::isnan(r) || r < 0.0f) return 0;
  return static_cast<int>(std::round(std::min(r, 1.0f) * 100.0f));
}

}  // namespace nimbrel
