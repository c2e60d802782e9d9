/*
 * Builds the UTC day text and the salted hash that daily content is drawn from.
 */
#include "core/liveops/nimbrel_daily_challenge_seed.h"

#include <cstdio>

#include "core/util/fnv1a.h"

namespace nimbrel::NimbrelDailyChallengeSeed {

std::string todaySeedID(std::chrono::system_clock::time_point date) {
  // floor rounds down even before 1970, so 1969-12-31 23:00 stays on the 31st.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
  const int year = static_cast<int>(day.year());  // always positive within system_clock's range
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::uint64_t deterministicHash(std::string_view seedID, std::string_view salt) {
  // The innermost call runs first and each result seeds the next, giving one continuous hash.
  return fnv1a64(salt, fnv1a64("|", fnv1a64(seedID)));
}

}  // namespace nimbrel::NimbrelDailyChallengeSeed
