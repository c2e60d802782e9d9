// Five fixed times of day for a scene: sun direction, colour and intensity, sky colour and a
// warm bounce colour. The numbers live here; the platform layer writes them into a scene.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/util/vec.h"

namespace nimbrel {

enum class NimbrelSkyPhase { dawn, noon, goldenDusk, twilight, stormNight };

inline constexpr std::array<NimbrelSkyPhase, 5> kAllSkyPhases{
    NimbrelSkyPhase::dawn, NimbrelSkyPhase::noon, NimbrelSkyPhase::goldenDusk, NimbrelSkyPhase::twilight,
    NimbrelSkyPhase::stormNight};

// The display name, which is also the phase's raw value and identifier ("High Noon").
std::string_view rawValue(NimbrelSkyPhase phase);
std::optional<NimbrelSkyPhase> skyPhaseFromRawValue(std::string_view raw);

struct SkyDomeSHL2Rig {
  Vec3f sunDirection;  // unit vector from the origin towards the sun
  Vec3f sunColorRGB;
  float sunIntensity = 0.0f;
  Vec3f skyZenithRGB;  // scene background
  Vec3f skyBounceRGB;  // warm colour fed to the radiance cache
  float ambientIntensity = 0.0f;

  friend bool operator==(const SkyDomeSHL2Rig&, const SkyDomeSHL2Rig&) = default;
};

namespace NimbrelFilmicSkyLighting {

SkyDomeSHL2Rig evaluate(NimbrelSkyPhase phase);

// The sun node sits kSunDistance along the sun direction; the bounce fill treats a point
// kWarmEmitterDistance along it as the warm emitter.
inline constexpr float kSunDistance = 14.0f;
inline constexpr float kWarmEmitterDistance = 6.0f;

}  // namespace NimbrelFilmicSkyLighting
}  // namespace nimbrel
