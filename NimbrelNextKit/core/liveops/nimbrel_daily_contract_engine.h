// The three studio contracts of the day for an app: consecutive rows of a fixed pool of five,
// chosen by the day's seed and the app, the same on every device without any server.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/portfolio/nimbrel_app_id.h"

namespace nimbrel {

struct DailyStudioContract {
  std::string id;  // seed id + "_" + position (0, 1 or 2)
  std::string title;
  std::int64_t rewardPoints;
  std::string seedID;
  bool completed;  // false when drawn; the hub lets the user tick it

  friend bool operator==(const DailyStudioContract&, const DailyStudioContract&) = default;
};

namespace NimbrelDailyContractEngine {

struct PoolRow {
  std::string_view title;
  std::int64_t rewardPoints;
};

inline constexpr std::array<PoolRow, 5> kContractPool = {{
    {"Capture a 9:16 vertical 3D showcase reel", 150},
    {"Share a <4 KB 3D blueprint or Cloudflare room link", 120},
    {"Trigger a hands-free offline voice command", 100},
    {"Verify zero layout conflicts & clearances", 140},
    {"Sync a live scene across Mac, iPad, or iCloud", 160},
}};

// Index of the first of the three pool rows for an app on a day: hash(seed, app) mod 5.
std::size_t firstPoolIndex(std::string_view seedID, std::string_view appRawValue);

std::vector<DailyStudioContract> contractsForToday(NimbrelAppID appID,
                                                   std::chrono::system_clock::time_point date);
// The same for an app given by its raw value (apps outside this build's portfolio table too).
std::vector<DailyStudioContract> contractsForToday(std::string_view appRawValue,
                                                   std::chrono::system_clock::time_point date);

}  // namespace NimbrelDailyContractEngine

}  // namespace nimbrel
