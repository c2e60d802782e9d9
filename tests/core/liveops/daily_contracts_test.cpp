/*
 * Pins the daily contracts that an app shows for a UTC day. A time point becomes a day string, the
 * day string and the app name pick a starting row in a five-row pool, and three consecutive rows
 * from there become the contracts, with ids made from the day and position. Nothing is stored
 * between calls, so the same app and day must give the same list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "core/liveops/nimbrel_daily_challenge_seed.h"
#include "core/liveops/nimbrel_daily_contract_engine.h"
#include "core/util/fnv1a.h"
#include "core/util/iso8601.h"

namespace nimbrel {
namespace {

namespace seed = NimbrelDailyChallengeSeed;
namespace engine = NimbrelDailyContractEngine;
using std::chrono::system_clock;

// EXPECT is used because gtest's ASSERT macros need a function returning void. A bad literal is
// reported and the epoch is returned in its place.
system_clock::time_point at(const char* iso) {
  auto t = parseIso8601(iso);
  EXPECT_TRUE(t) << iso;
  return t.value_or(system_clock::time_point{});
}

TEST(DailySeed, NamesTheUtcDayWhateverTheLocalZone) {
  const char* savedTz = std::getenv("TZ");
  // The value is copied before setenv, which may invalidate the pointer from getenv. The pointer
  // itself is kept only to tell an unset TZ from an empty one when restoring.
  const std::string restore = savedTz ? savedTz : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: local midnight is far from UTC midnight
  ::tzset();
  // 09:30 at +10:00 is 23:30 UTC the day before. The 1969 row needs rounding down, since
  // truncating toward zero would land on 1970-01-01; 1700 was not a leap year.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-01-31T23:59:59Z", "2025-01-31"},      {"2025-02-01T00:00:00Z", "2025-02-01"},
      {"2025-02-01T09:30:00+10:00", "2025-01-31"}, {"2024-02-29", "2024-02-29"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31"},  {"1700-03-01T00:00:00Z", "1700-03-01"},
  };
  for (auto [when, id] : cases) EXPECT_EQ(seed::todaySeedID(at(when)), id) << when;
  if (savedTz) {
    ::setenv("TZ", restore.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(DailySeed, HashIsFnv1aOverSeedBarSalt) {
  EXPECT_EQ(seed::deterministicHash("0A1B2C3D", "Summit"), 0xc1424009e6c727a8ULL);
  EXPECT_EQ(seed::deterministicHash("a", "b"), fnv1a64("a|b"));
  EXPECT_EQ(seed::deterministicHash("", ""), fnv1a64("|"));
  // Both sides hash the bytes "a||b", so different seed and salt pairs can share a hash.
  EXPECT_EQ(seed::deterministicHash("a|", "b"), seed::deterministicHash("a", "|b"))
      << "the bar is a plain byte";
}

TEST(DailyContracts, ThreeConsecutivePoolRowsForTheAppAndDay) {
  const auto day = at("2025-01-31T15:00:00Z");
  // Starting at 3, the three contracts are pool rows 3, 4 and 0, so this day also covers the wrap
  // past the end of the pool.
  EXPECT_EQ(engine::firstPoolIndex("2025-01-31", "com.nimbrel.tidewatch"), 3u);
  const auto contracts = engine::contractsForToday("com.nimbrel.tidewatch", day);
  const std::vector<DailyStudioContract> expected = {
      {"2025-01-31_0", "Verify zero layout conflicts & clearances", 140, "2025-01-31", false},
      {"2025-01-31_1", "Sync a live scene across Mac, iPad, or iCloud", 160, "2025-01-31", false},
      {"2025-01-31_2", "Capture a 9:16 vertical 3D showcase reel", 150, "2025-01-31", false},
  };
  EXPECT_EQ(contracts, expected);
  EXPECT_EQ(engine::contractsForToday(NimbrelAppID::tidewatch, day), expected);

  // Over many apps and days: always three distinct rows in pool order, and the app matters.
  std::set<std::size_t> firsts;
  for (int d = 0; d < 60; ++d) {
    const auto when = day + std::chrono::days{d};
    for (const char* app : {"com.nimbrel.tidewatch", "com.nimbrel.chordgarden", "x"}) {
      const auto list = engine::contractsForToday(app, when);
      ASSERT_EQ(list.size(), 3u);
      const std::size_t first = engine::firstPoolIndex(seed::todaySeedID(when), app);
      firsts.insert(first);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].title, engine::kContractPool[(first + i) % 5].title);
        EXPECT_EQ(list[i].id, seed::todaySeedID(when) + "_" + std::to_string(i));
      }
    }
  }
  // Every one of the five rows comes up as a start somewhere in the 180 app and day pairs.
  EXPECT_EQ(firsts.size(), 5u);
}

}  // namespace
}  // namespace nimbrel
