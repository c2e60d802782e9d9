// The apps of the maker's portfolio. Rows keep a fixed order (index 0 to 23) because the reward
// table and the discovery order refer to apps by row. Each app is identified everywhere (JSON,
// stored profiles, command line) by its raw value, the app's bundle identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

enum class NimbrelAppID : std::uint8_t {
  emberforge,    // 0
  glasshouse,    // 1
  voltyard,      // 2
  cubewright,    // 3
  skyferry,      // 4
  railwright,    // 5
  towerloom,     // 6
  anvilworks,    // 7
  pigmentfield,  // 8
  chordgarden,   // 9
  arcadeloft,    // 10
  tidewatch,     // 11: this program
  globewright,   // 12
  starlathe,     // 13
  moonkiln,      // 14
  sundialyard,   // 15
  frostline,     // 16
  shellpath,     // 17
  harefield,     // 18
  harborlight,   // 19
  stormcellar,   // 20
  atomloom,      // 21
  lookoutridge,  // 22
  mapwright,     // 23
};

inline constexpr std::size_t kNimbrelAppCount = 24;

// Store pages live under this host: host + "/app/id" + the app's store identifier.
inline constexpr std::string_view kAppStoreHost = "https://apps.nimbrel.dev";

// Every row in declaration order.
const std::array<NimbrelAppID, kNimbrelAppCount>& allNimbrelAppIDs();

constexpr std::size_t rowIndex(NimbrelAppID app) {
  return static_cast<std::size_t>(app);
}
// No value for an index outside 0...23.
std::optional<NimbrelAppID> appAtRow(std::size_t index);

std::string_view caseName(NimbrelAppID app);  // "tidewatch"
std::string_view rawValue(NimbrelAppID app);  // "com.nimbrel.tidewatch"
// No value for a text that is no row's raw value.
std::optional<NimbrelAppID> appIDFromRawValue(std::string_view raw);

std::string_view displayName(NimbrelAppID app);   // "Tidewatch 3D"
std::string_view appleAppID(NimbrelAppID app);    // ten decimal digits
std::string appStoreURL(NimbrelAppID app);        // kAppStoreHost + "/app/id" + appleAppID
std::string_view iconSymbol(NimbrelAppID app);    // symbol name, mapped to a glyph by the UI
std::string_view shortTagline(NimbrelAppID app);  // one-line pitch

}  // namespace nimbrel
