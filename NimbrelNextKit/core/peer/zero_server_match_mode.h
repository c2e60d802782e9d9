// The co-op match modes a session can run. Raw values start at 1 and travel in every state
// packet, so they never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class ZeroServerMatchMode : std::uint8_t {
  dominoesMatch4P = 1,
  golfMatchPlay1v1 = 2,
  stormRescueCoop2P = 3,
  bastionDefense4P = 4,
  workshopReview2P = 5,
};

constexpr std::uint8_t rawValue(ZeroServerMatchMode mode) {
  return static_cast<std::uint8_t>(mode);
}

// No mode for 0 and for anything above 5.
std::optional<ZeroServerMatchMode> matchModeFromRaw(std::uint8_t raw);

// The case name, for example "stormRescueCoop2P".
std::string_view matchModeName(ZeroServerMatchMode mode);
std::optional<ZeroServerMatchMode> matchModeFromName(std::string_view name);

}  // namespace nimbrel
