// The daily layer's seed: a text naming the current UTC day, and the deterministic text hash
// that every device computes alike (daily contracts, room codes).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel::NimbrelDailyChallengeSeed {

// "yyyy-MM-dd" of the date's day in UTC (Gregorian calendar), so the
// seed changes at 00:00 UTC whatever the machine's time zone.
std::string todaySeedID(std::chrono::system_clock::time_point date);

// 64-bit FNV-1a over the UTF-8 bytes of seedID + "|" + salt.
std::uint64_t deterministicHash(std::string_view seedID, std::string_view salt);

}  // namespace nimbrel::NimbrelDailyChallengeSeed
