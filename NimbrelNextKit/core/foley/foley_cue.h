// The eight synthesised foley cues, in the order that seeds their noise, with their lengths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class SoundFab3FoleyCue : std::uint8_t {
  softCloseLatch,
  hydraulicDoor,
  timberStep,
  rainRoof,
  steelHawserCreak,
  watchEscapement,
  subBassThump,
  uiGlassConfirm,
};

inline constexpr std::array<SoundFab3FoleyCue, 8> kAllFoleyCues{
    SoundFab3FoleyCue::softCloseLatch,   SoundFab3FoleyCue::hydraulicDoor,
    SoundFab3FoleyCue::timberStep,       SoundFab3FoleyCue::rainRoof,
    SoundFab3FoleyCue::steelHawserCreak, SoundFab3FoleyCue::watchEscapement,
    SoundFab3FoleyCue::subBassThump,     SoundFab3FoleyCue::uiGlassConfirm,
};

// Position in the cue order (0 to 7); it seeds each variant's noise.
constexpr int foleyCuePosition(SoundFab3FoleyCue cue) {
  return static_cast<int>(cue);
}

std::string_view rawValue(SoundFab3FoleyCue cue);
std::optional<SoundFab3FoleyCue> foleyCueFromRawValue(std::string_view raw);

// D in seconds: 0.36 s for the long cues, 0.22 s for the rest.
float foleyCueDuration(SoundFab3FoleyCue cue);
// D × 44,100 truncated: 15,876 or 9,702 frames.
std::int64_t foleyCueFrameLength(SoundFab3FoleyCue cue);

}  // namespace nimbrel
