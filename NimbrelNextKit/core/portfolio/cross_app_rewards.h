// The portfolio's cross-app rewards and discovery cards, and the pure evaluation of a studio
// profile into what the studio pass shows.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/portfolio/nimbrel_app_id.h"
#include "core/portfolio/nimbrel_studio_profile.h"

namespace nimbrel {

inline constexpr std::string_view kMilestoneUsedHandsfreeVoice = "used_handsfree_voice";
inline constexpr std::string_view kMilestoneSharedFirstBlueprint = "shared_first_blueprint";

struct CrossAppRewardTemplate {
  std::string_view id;
  NimbrelAppID sourceApp;
  NimbrelAppID targetApp;
  std::string_view milestoneKey;
  std::string_view rewardTitle;
  std::string_view requirementText;
};

inline constexpr std::size_t kCrossAppRewardCount = 12;
inline constexpr std::size_t kDiscoveryOrderLength = 14;
inline constexpr std::size_t kMaxDiscoveryCards = 8;

// The reward table in its fixed order; row 11 is the universal blueprint reward.
const std::array<CrossAppRewardTemplate, kCrossAppRewardCount>& crossAppRewardTemplates();
// The apps the discovery cards are drawn from, in order.
const std::array<NimbrelAppID, kDiscoveryOrderLength>& portfolioDiscoveryOrder();

struct CrossAppReward {
  std::string id;
  NimbrelAppID sourceApp;
  NimbrelAppID targetApp;
  std::string milestoneKey;
  std::string rewardTitle;
  std::string requirementText;
  bool isUnlocked = false;

  friend bool operator==(const CrossAppReward&, const CrossAppReward&) = default;
  nlohmann::json toJSONValue() const;
};

struct CrossAppDiscoveryCard {
  std::string id;  // "card_" + the app's raw value
  NimbrelAppID app;
  std::string perkSubtitle;
  std::string appStoreURL;
  bool usesIDFA = false;

  friend bool operator==(const CrossAppDiscoveryCard&, const CrossAppDiscoveryCard&) = default;
  nlohmann::json toJSONValue() const;
};

struct PortfolioGraphSnapshot {
  NimbrelStudioProfile profile;
  std::vector<CrossAppReward> rewards;  // the 12 rewards in table order
  std::int64_t unlockedCount = 0;
  std::vector<CrossAppDiscoveryCard> discoveryCards;  // at most 8
  bool usesIDFA = false;

  friend bool operator==(const PortfolioGraphSnapshot&, const PortfolioGraphSnapshot&) = default;
  nlohmann::json toJSONValue() const;
};

// A reward is unlocked when the profile holds its milestone, has visited its source app, or
// already lists its id.
std::vector<CrossAppReward> buildCrossAppRewards(const NimbrelStudioProfile& profile);

// The profile with the id of every reward it unlocks added to `unlockedRewardIDs`.
NimbrelStudioProfile withUnlockedRewards(NimbrelStudioProfile profile);

// The rewards, their unlocked count and up to eight discovery cards for apps other than
// `currentApp`. The profile is carried unchanged.
PortfolioGraphSnapshot evaluatePortfolio(const NimbrelStudioProfile& profile, NimbrelAppID currentApp);

}  // namespace nimbrel
