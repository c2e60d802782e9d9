/*
 * Maps cues to names and back through a table indexed by enum value, and gives each cue one of two
 * lengths.
 */
#include "core/foley/foley_cue.h"

namespace nimbrel {

namespace {
// The order must match the enum, since a name is found by position: rainRoof has value 3 and reads
// the fourth entry.
constexpr std::array<std::string_view, 8> kCueNames{
    "softCloseLatch",   "hydraulicDoor",   "timberStep",   "rainRoof",
    "steelHawserCreak", "watchEscapement", "subBassThump", "uiGlassConfirm",
};
}  // namespace

std::string_view rawValue(SoundFab3FoleyCue cue) {
  return kCueNames[static_cast<std::size_t>(cue)];
}

std::optional<SoundFab3FoleyCue> foleyCueFromRawValue(std::string_view raw) {
  for (const SoundFab3FoleyCue cue : kAllFoleyCues) {
    if (rawValue(cue) == raw) return cue;
  }
  return std::nullopt;
}

// Shared by the duration and the frame count, so the two cannot sort a cue differently.
static bool isLongCue(SoundFab3FoleyCue cue) {
  return cue == SoundFab3FoleyCue::hydraulicDoor || cue == SoundFab3FoleyCue::rainRoof ||
         cue == SoundFab3FoleyCue::subBassThump;
}

float foleyCueDuration(SoundFab3FoleyCue cue) {
  return isLongCue(cue) ? 0.36f : 0.22f;
}

// D × 44,100 truncated, taken from the exact decimal durations (0.22 s and 0.36 s).
std::int64_t foleyCueFrameLength(SoundFab3FoleyCue cue) {
  return isLongCue(cue) ? 15876 : 9702;
}

}  // namespace nimbrel
