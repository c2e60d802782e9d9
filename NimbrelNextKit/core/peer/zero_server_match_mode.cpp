/*
 * Converts match modes to and from raw bytes and case names, with one table serving both name
 * directions.
 */
#include "core/peer/zero_server_match_mode.h"

#include <array>
#include <utility>

namespace nimbrel {

namespace {
constexpr std::array<std::pair<ZeroServerMatchMode, std::string_view>, 5> kNames{{
    {ZeroServerMatchMode::dominoesMatch4P, "dominoesMatch4P"},
    {ZeroServerMatchMode::golfMatchPlay1v1, "golfMatchPlay1v1"},
    {ZeroServerMatchMode::stormRescueCoop2P, "stormRescueCoop2P"},
    {ZeroServerMatchMode::bastionDefense4P, "bastionDefense4P"},
    {ZeroServerMatchMode::workshopReview2P, "workshopReview2P"},
}};
}  // namespace

std::optional<ZeroServerMatchMode> matchModeFromRaw(std::uint8_t raw) {
  // The check must precede the cast, since the enumeration can hold any byte value.
  if (raw < 1 || raw > 5) return std::nullopt;
  return static_cast<ZeroServerMatchMode>(raw);
}

std::string_view matchModeName(ZeroServerMatchMode mode) {
  for (const auto& [m, name] : kNames) {
    if (m == mode) return name;
  }
  // Reached only by a value outside the table, such as a mode cast from 9; the name is then empty.
  return {};
}

std::optional<ZeroServerMatchMode> matchModeFromName(std::string_view name) {
  for (const auto& [m, n] : kNames) {
    if (n == name) return m;
  }
  return std::nullopt;
}

}  // namespace nimbrel
