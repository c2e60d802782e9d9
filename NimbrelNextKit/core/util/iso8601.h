// Reading dates written in ISO 8601 (command-line options, fixtures): "2025-01-31" (midnight
// UTC), "2025-01-31T23:59:59Z", with optional fractional seconds and a "+hh:mm"/"-hhmm" offset.
// A date-time without a zone is taken as UTC: the kit never works in local time. Years
// outside 1678...2261 (the range of system_clock) are refused.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace nimbrel {

std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);

}  // namespace nimbrel
