// A kitchen scale whose needle settles on the placed weight with a damped bounce.
#pragma once

#include <string>

namespace nimbrel {

struct DampedSpringScale {
  float targetMassKg = 0.0f;
  float displayedMassKg = 0.0f;
  float velocityKg = 0.0f;
  float panDropMeters = 0.0f;

  void placeWeight(float kg);  // held to 0...50 kg
  void step(float dt);
  std::string poundsLabel() const;  // "2.20 lb"

  friend bool operator==(const DampedSpringScale&, const DampedSpringScale&) = default;
};

}  // namespace nimbrel
