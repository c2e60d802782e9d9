/*
 * Drives the shown mass toward the placed one with a damped spring, then derives pan travel and
 * the pounds text from the shown mass.
 */
#include "core/physics/damped_spring_scale.h"

#include <algorithm>
#include <cstdio>

#include "core/physics/mechanism_time_step.h"

namespace nimbrel {

void DampedSpringScale::placeWeight(float kg) {
  targetMassKg = std::clamp(kg, 0.0f, 50.0f);
}

void DampedSpringScale::step(float dt) {
  const float h = mechanism::clampStep(dt, 0.033f);
  velocityKg += (-6.8f * velocityKg + 42.0f * (targetMassKg - displayedMassKg)) * h;
  // The floor keeps a downward swing from showing negative weight.
  displayedMassKg = std::max(displayedMassKg + velocityKg * h, 0.0f);
  // The pan bottoms out from about 5.3 kg.
  panDropMeters = std::min(0.018f * displayedMassKg, 0.095f);
}

std::string DampedSpringScale::poundsLabel() const {
  char text[64];
  const float pounds = displayedMassKg * 2.20462f;
  std::snprintf(text, sizeof text, "%.2f lb", static_cast<double>(pounds));
  return text;
}

}  // namespace nimbrel
