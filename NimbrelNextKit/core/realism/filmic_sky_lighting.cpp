/*
 * Maps a sky phase to a fixed lighting rig and to its display name, and finds the phase again from
 * that name. The rig table passes through one helper that brings the sun vector to unit length, so
 * directions can be entered as rough proportions.
 */
#include "core/realism/filmic_sky_lighting.h"

#include "core/realism/refined_rsqrt.h"

namespace nimbrel {
namespace {

Vec3f normalised(Vec3f v) {
  // Scales by one over the length. The noon vector (0.3, 0.9, 0.32) has squared length 1.0024, so
  // it shrinks by about 0.1 percent.
  return v * refinedReciprocalSqrt(dot(v, v));
}

SkyDomeSHL2Rig rig(Vec3f sun, Vec3f sunColor, float sunIntensity, Vec3f zenith, Vec3f bounce, float ambient) {
  return {normalised(sun), sunColor, sunIntensity, zenith, bounce, ambient};
}

}  // namespace

std::string_view rawValue(NimbrelSkyPhase phase) {
  switch (phase) {
    case NimbrelSkyPhase::dawn:
      return "Quiet Dawn";
    case NimbrelSkyPhase::noon:
      return "High Noon";
    case NimbrelSkyPhase::goldenDusk:
      return "Golden Dusk";
    case NimbrelSkyPhase::twilight:
      return "Blue Twilight";
    case NimbrelSkyPhase::stormNight:
      return "Storm Night";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return {};
}

std::optional<NimbrelSkyPhase> skyPhaseFromRawValue(std::string_view raw) {
  // Searching through rawValue() keeps both directions in step. The match is exact, so "high noon"
  // finds nothing, and a new phase must be in kAllSkyPhases to be found.
  for (NimbrelSkyPhase phase : kAllSkyPhases) {
    if (rawValue(phase) == raw) return phase;
  }
  return std::nullopt;
}

SkyDomeSHL2Rig NimbrelFilmicSkyLighting::evaluate(NimbrelSkyPhase phase) {
  switch (phase) {
    case NimbrelSkyPhase::dawn:
      return rig({0.75f, 0.36f, 0.55f}, {1.0f, 0.8f, 0.62f}, 680.0f, {0.32f, 0.44f, 0.66f},
                 {0.86f, 0.68f, 0.54f}, 190.0f);
    case NimbrelSkyPhase::noon:
      return rig({0.3f, 0.9f, 0.32f}, {1.0f, 0.97f, 0.93f}, 740.0f, {0.34f, 0.58f, 0.86f},
                 {0.74f, 0.78f, 0.82f}, 210.0f);
    case NimbrelSkyPhase::goldenDusk:
      return rig({-0.78f, 0.32f, 0.54f}, {1.0f, 0.74f, 0.48f}, 690.0f, {0.24f, 0.34f, 0.56f},
                 {0.92f, 0.64f, 0.42f}, 185.0f);
    case NimbrelSkyPhase::twilight:
      return rig({-0.6f, 0.25f, -0.75f}, {0.56f, 0.72f, 0.98f}, 420.0f, {0.08f, 0.14f, 0.28f},
                 {0.26f, 0.4f, 0.64f}, 155.0f);
    case NimbrelSkyPhase::stormNight:
      return rig({0.45f, 0.55f, -0.7f}, {0.42f, 0.64f, 0.92f}, 310.0f, {0.04f, 0.07f, 0.14f},
                 {0.16f, 0.28f, 0.44f}, 145.0f);
  }
  return {};
}

}  // namespace nimbrel
