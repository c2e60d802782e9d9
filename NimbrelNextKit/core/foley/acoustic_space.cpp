/*
 * Looks up each space's name, filter cutoff and reverb mix in one constant table indexed by the
 * enum value, and finds a space by comparing names.
 */
#include "core/foley/acoustic_space.h"

namespace nimbrel {

namespace {
struct SpaceRow {
  std::string_view name;
  float lowPassHz;
  float wetDryPercent;
};
// Rows must follow the enum's order: muffledInterior has value 2 and so reads the third row, 800
// Hz and 34 %.
constexpr std::array<SpaceRow, 4> kSpaces{{
    {"outdoorOpen", 15575.0f, 8.0f},
    {"studioIndoor", 6800.0f, 24.0f},
    {"muffledInterior", 800.0f, 34.0f},
    {"concertArena", 12000.0f, 48.0f},
}};
const SpaceRow& row(SoundFabAcousticSpace space) {
  // The index is not checked, so the value must be a declared enumerator.
  return kSpaces[static_cast<std::size_t>(space)];
}
}  // namespace

std::string_view rawValue(SoundFabAcousticSpace space) {
  return row(space).name;
}

std::optional<SoundFabAcousticSpace> acousticSpaceFromRawValue(std::string_view raw) {
  for (const SoundFabAcousticSpace space : kAllAcousticSpaces) {
    if (rawValue(space) == raw) return space;
  }
  return std::nullopt;
}

float lowPassHz(SoundFabAcousticSpace space) {
  return row(space).lowPassHz;
}
float reverbWetDryPercent(SoundFabAcousticSpace space) {
  return row(space).wetDryPercent;
}

}  // namespace nimbrel
