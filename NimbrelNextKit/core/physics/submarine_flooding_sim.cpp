/*
 * Advances the boat in small explicit steps, with the per-compartment flood levels as the state
 * that drives everything else. Each step lets water in, spreads it and pumps it out, and only then
 * averages it, so depth, oxygen and hull wear react to the levels just computed. Breach and seal
 * calls merely prepare levels and bulkheads; inflow continues only while step is told the breached
 * compartment.
 */
#include "core/physics/submarine_flooding_sim.h"

#include <algorithm>
#include <cstddef>

#include "core/physics/mechanism_time_step.h"

namespace nimbrel {

namespace {
bool within(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}
}  // namespace

SubmarineFloodingSim::SubmarineFloodingSim(float depthMeters)
    : depthMeters(depthMeters), compartmentFlood01(4, 0.0f), bulkheadsSealed(4, false) {}

void SubmarineFloodingSim::triggerHullBreach(int compartment) {
  if (!within(compartment, compartmentFlood01.size())) return;
  // A sealed compartment takes no inflow in step, so a new breach has to open it again.
  if (within(compartment, bulkheadsSealed.size()))
    bulkheadsSealed[static_cast<std::size_t>(compartment)] = false;
  float& level = compartmentFlood01[static_cast<std::size_t>(compartment)];
  level = std::max(level, 0.22f);
}

void SubmarineFloodingSim::sealBulkhead(int compartment) {
  if (!within(compartment, bulkheadsSealed.size())) return;
  bulkheadsSealed[static_cast<std::size_t>(compartment)] = true;
}

void SubmarineFloodingSim::blowEmergencyBallast() {
  // From 100 m the boat rises to 52 m; from 60 m it stops at 40 m.
  depthMeters = std::max(depthMeters - 48.0f, 40.0f);
}

float SubmarineFloodingSim::averageFlood01() const {
  if (compartmentFlood01.empty()) return 0.0f;
  float sum = 0.0f;
  for (float level : compartmentFlood01) sum += level;
  return sum / static_cast<float>(compartmentFlood01.size());
}

void SubmarineFloodingSim::step(std::optional<int> breachedCompartment, bool pumpActive, float dt) {
  const float h = mechanism::clampStep(dt, 0.05f);
  auto& levels = compartmentFlood01;
  // A compartment without a bulkhead entry counts as sealed: lists edited out of step with each
  // other never index past the end.
  const auto sealed = [&](std::size_t i) { return i >= bulkheadsSealed.size() || bulkheadsSealed[i]; };

  if (breachedCompartment && within(*breachedCompartment, levels.size())) {
    const auto i = static_cast<std::size_t>(*breachedCompartment);
    // At 120 m the depth factor is 2, so the level gains 0.096 per second.
    if (!sealed(i)) levels[i] = std::min(levels[i] + 0.048f * h * (depthMeters / 120.0f + 1.0f), 1.0f);
  }

  // Writing i + 1 < size keeps an empty list from wrapping the unsigned bound. Pairs run in order,
  // so water can pass several open compartments in one step.
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    if (sealed(i) || sealed(i + 1)) continue;
    const float e = (levels[i] - levels[i + 1]) * h * 0.25f;
    levels[i] = std::clamp(levels[i] - e, 0.0f, 1.0f);
    levels[i + 1] = std::clamp(levels[i + 1] + e, 0.0f, 1.0f);
  }

  if (pumpActive) {
    for (float& level : levels) level = std::max(level - 0.055f * h, 0.0f);
  }

  const float f = averageFlood01();
  // With the pump on, the boat still sinks once the average flood exceeds about 0.26 (1.1 / 4.2).
  depthMeters = std::max(depthMeters + (4.2f * f - (pumpActive ? 1.1f : 0.0f)) * h, 25.0f);
  oxygenSecondsRemaining = std::max(oxygenSecondsRemaining - (1.4f * f + 1.0f) * h, 0.0f);
  if (crushDepthMeters < depthMeters) {
    hullIntegrity01 = std::max(hullIntegrity01 - 0.0008f * (depthMeters - crushDepthMeters) * h, 0.0f);
  }
}

}  // namespace nimbrel
