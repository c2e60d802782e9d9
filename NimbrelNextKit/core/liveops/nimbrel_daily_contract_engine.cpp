/*
 * Draws the day's contracts: the date becomes a seed text, seed and app hash to a pool row, and
 * that row and the two after it are copied out.
 */
#include "core/liveops/nimbrel_daily_contract_engine.h"

#include "core/liveops/nimbrel_daily_challenge_seed.h"

namespace nimbrel::NimbrelDailyContractEngine {

std::size_t firstPoolIndex(std::string_view seedID, std::string_view appRawValue) {
  // The remainder is taken in 64 bits before narrowing, so the index is the same whatever the
  // width of size_t.
  return static_cast<std::size_t>(NimbrelDailyChallengeSeed::deterministicHash(seedID, appRawValue) %
                                  kContractPool.size());
}

std::vector<DailyStudioContract> contractsForToday(std::string_view appRawValue,
                                                   std::chrono::system_clock::time_point date) {
  const std::string seed = NimbrelDailyChallengeSeed::todaySeedID(date);
  const std::size_t first = firstPoolIndex(seed, appRawValue);
  std::vector<DailyStudioContract> contracts;
  contracts.reserve(3);
  for (std::size_t i = 0; i < 3; ++i) {
    // Wraps past the end: first = 4 takes rows 4, 0 and 1, distinct because 3 is below the pool's
    // 5.
    const auto& row = kContractPool[(first + i) % kContractPool.size()];
    contracts.push_back(
        {seed + "_" + std::to_string(i), std::string(row.title), row.rewardPoints, seed, false});
  }
  return contracts;
}

std::vector<DailyStudioContract> contractsForToday(NimbrelAppID appID,
                                                   std::chrono::system_clock::time_point date) {
  return contractsForToday(rawValue(appID), date);
}

}  // namespace nimbrel::NimbrelDailyContractEngine
