/*
 * Clamps a load and derives from it an eased suspension sag and an immediate handling factor.
 */
#include "core/physics/dynamic_load_mass_physics.h"

#include <algorithm>

#include "core/physics/mechanism_time_step.h"

namespace nimbrel {

void DynamicLoadMassPhysics::setLoad(float kg) {
  currentLoadKg = std::clamp(kg, 0.0f, 200.0f);
}

void DynamicLoadMassPhysics::step(float dt) {
  const float h = mechanism::clampStep(dt, 0.033f);
  const float rate = std::min(9.0f * h, 1.0f);
  // 45 kg sags 0.025 m; the 0.04 m limit is reached at 72 kg.
  const float targetSag = std::min(currentLoadKg / 45.0f * 0.025f, 0.04f);
  smoothedSagMeters += (targetSag - smoothedSagMeters) * rate;
}

float DynamicLoadMassPhysics::handlingScale() const {
  // 30 kg gives 0.89.
  return 1.0f - std::min(currentLoadKg / 60.0f * 0.22f, 0.22f);
}

}  // namespace nimbrel
