// Two front caster wheels steered with Ackermann geometry: the inner wheel turns further than
// the outer one, and both ease toward their targets.
#pragma once

namespace nimbrel {

struct AckermannCasterSwivel {
  float frontLeftYawRad = 0.0f;
  float frontRightYawRad = 0.0f;
  float wheelSpinRad = 0.0f;

  // steerInput > 0 steers right; a negative speed below -0.1 is reversing.
  void step(float dt, float speed, float steerInput);

  friend bool operator==(const AckermannCasterSwivel&, const AckermannCasterSwivel&) = default;
};

}  // namespace nimbrel
