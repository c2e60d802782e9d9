// Suspension sag and steering feel under a carried load, eased toward the load's target sag.
#pragma once

namespace nimbrel {

struct DynamicLoadMassPhysics {
  float currentLoadKg = 0.0f;
  float smoothedSagMeters = 0.0f;

  void setLoad(float kg);  // held to 0...200 kg
  void step(float dt);
  // 1 when empty, down to 0.78 from 60 kg on.
  float handlingScale() const;

  friend bool operator==(const DynamicLoadMassPhysics&, const DynamicLoadMassPhysics&) = default;
};

}  // namespace nimbrel
