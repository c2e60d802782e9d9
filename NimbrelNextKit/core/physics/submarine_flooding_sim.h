// A four-compartment submarine: breaches flood faster at depth, water spreads through open
// bulkheads, pumps drain it, and the flood drags the boat down toward its crush depth.
#pragma once

#include <optional>
#include <vector>

namespace nimbrel {

struct SubmarineFloodingSim {
  explicit SubmarineFloodingSim(float depthMeters);

  float depthMeters;
  std::vector<float> compartmentFlood01;  // 0...1 per compartment
  std::vector<bool> bulkheadsSealed;      // one per compartment
  float oxygenSecondsRemaining = 420.0f;
  float hullIntegrity01 = 1.0f;
  float crushDepthMeters = 380.0f;

  // Indices outside the lists are ignored.
  void triggerHullBreach(int compartment);
  void sealBulkhead(int compartment);
  void blowEmergencyBallast();  // up 48 m, never above 40 m
  void step(std::optional<int> breachedCompartment, bool pumpActive, float dt);

  float averageFlood01() const;
  float pressureAtmospheres() const { return depthMeters / 10.0f + 1.0f; }

  friend bool operator==(const SubmarineFloodingSim&, const SubmarineFloodingSim&) = default;
};

}  // namespace nimbrel
