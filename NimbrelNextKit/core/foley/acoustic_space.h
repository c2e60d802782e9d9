// Acoustic spaces: each sets the output chain's low-pass cutoff and reverb wet/dry mix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class SoundFabAcousticSpace : std::uint8_t {
  outdoorOpen,
  studioIndoor,
  muffledInterior,
  concertArena,
};

inline constexpr std::array<SoundFabAcousticSpace, 4> kAllAcousticSpaces{
    SoundFabAcousticSpace::outdoorOpen, SoundFabAcousticSpace::studioIndoor,
    SoundFabAcousticSpace::muffledInterior, SoundFabAcousticSpace::concertArena};

std::string_view rawValue(SoundFabAcousticSpace space);
std::optional<SoundFabAcousticSpace> acousticSpaceFromRawValue(std::string_view raw);

// Cutoff of the low-pass stage in hertz.
float lowPassHz(SoundFabAcousticSpace space);
// Reverb mix, 0 (dry) to 100 (wet).
float reverbWetDryPercent(SoundFabAcousticSpace space);

}  // namespace nimbrel
