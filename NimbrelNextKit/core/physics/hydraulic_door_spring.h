// A hydraulic door swung by an explicit-Euler spring toward open or shut, with a steam puff
// that builds while it is held open.
#pragma once

namespace nimbrel {

class HydraulicDoorSpring {
 public:
  HydraulicDoorSpring(float maxOpenRad, float stiffness, float damping)
      : maxOpenRad_(maxOpenRad), stiffness_(stiffness), damping_(damping) {}

  float angleRad = 0.0f;
  float angularVelocity = 0.0f;
  float targetAngleRad = 0.0f;
  float vaporBurst01 = 0.0f;  // puff strength, 0...1

  float maxOpenRad() const { return maxOpenRad_; }
  float stiffness() const { return stiffness_; }
  float damping() const { return damping_; }

  // A burst only puffs when the door starts from (nearly) shut.
  void triggerOpen(bool withVaporBurst);
  void step(float dt, bool holdOpen);
  // 0...100, rounded half away from zero.
  int openPercent() const;

  friend bool operator==(const HydraulicDoorSpring&, const HydraulicDoorSpring&) = default;

 private:
  float maxOpenRad_;
  float stiffness_;
  float damping_;
};

}  // namespace nimbrel
