/*
 * Turns a studio profile into rewards and discovery cards by running it against two constant
 * tables, one of rewards and one of app order. The reward builder decides what is unlocked; both
 * the profile update and the full evaluation call it, so they agree on the result. Nothing here
 * keeps state between calls, and the JSON methods only write the finished values, naming apps by
 * raw value.
 */
#include "core/portfolio/cross_app_rewards.h"

#include <algorithm>

namespace nimbrel {

namespace {

using A = NimbrelAppID;

// Results keep this row order, and the card search takes the first matching row, so moving a row
// can change a card's text. The array size is fixed: an extra row fails to compile, but a missing
// one would silently become a row of empty texts.
constexpr std::array<CrossAppRewardTemplate, kCrossAppRewardCount> kTemplates{{
    {"rw_emberforge_molten_bronze_trim", A::emberforge, A::glasshouse, "emberforge_first_casting",
     "Molten Bronze Trim", "Pour your first casting in Emberforge 3D"},
    {"rw_glasshouse_fern_canopy_shader", A::glasshouse, A::voltyard, "glasshouse_first_bloom",
     "Fern Canopy Shader", "Grow a plant to full bloom in Glasshouse 3D"},
    {"rw_voltyard_arc_spark_trail", A::voltyard, A::emberforge, "voltyard_grid_online", "Arc Spark Trail",
     "Bring a power grid online in Voltyard 3D"},
    {"rw_cubewright_prism_rail_skin", A::cubewright, A::railwright, "cubewright_first_sculpture",
     "Prism Rail Skin", "Finish a voxel sculpture in Cubewright 3D"},
    {"rw_railwright_brass_livery", A::railwright, A::skyferry, "railwright_line_complete",
     "Brass Ferry Livery", "Complete a rail line in Railwright 3D"},
    {"rw_skyferry_contrail_banner", A::skyferry, A::towerloom, "skyferry_first_landing", "Contrail Banner",
     "Land your first ferry in Skyferry 3D"},
    {"rw_towerloom_spire_lantern", A::towerloom, A::anvilworks, "towerloom_tower_topped", "Spire Lantern",
     "Top out a tower in Towerloom 3D"},
    {"rw_chordgarden_harmonic_buoy", A::chordgarden, A::tidewatch, "chordgarden_first_song",
     "Harmonic Tide Buoy", "Compose your first song in Chordgarden 3D"},
    {"rw_pigmentfield_spectral_glaze", A::pigmentfield, A::atomloom, "pigmentfield_first_mural",
     "Spectral Glaze", "Paint a hillside mural in Pigmentfield 3D"},
    {"rw_tidewatch_summit_pennant", A::tidewatch, A::sundialyard, "tidewatch_first_expedition",
     "Summit Pennant", "Rope up for an expedition in Tidewatch 3D"},
    {"rw_arcadeloft_neon_cabinet", A::arcadeloft, A::stormcellar, "arcadeloft_first_high_score",
     "Neon Cabinet Finish", "Set a high score in Arcadeloft 3D"},
    {"rw_universal_blueprint_pioneer", A::emberforge, A::cubewright, kMilestoneSharedFirstBlueprint,
     "Studio Blueprint Pioneer Badge", "Share or import any 3D Blueprint code"},
}};

// Order is priority. With eight cards and at most one app skipped as the current one, only the
// first nine entries can become cards; chordgarden, the ninth, appears only when one of the first
// eight is the current app.
constexpr std::array<NimbrelAppID, kDiscoveryOrderLength> kDiscoveryOrder{
    A::emberforge,   A::glasshouse,  A::voltyard,   A::railwright, A::skyferry,   A::towerloom, A::cubewright,
    A::pigmentfield, A::chordgarden, A::arcadeloft, A::tidewatch,  A::anvilworks, A::atomloom,  A::harefield,
};

// An enum handed straight to the JSON library would be written as its row number, so it is turned
// into text first.
nlohmann::json appJSON(NimbrelAppID app) {
  return std::string(rawValue(app));
}

}  // namespace

const std::array<CrossAppRewardTemplate, kCrossAppRewardCount>& crossAppRewardTemplates() {
  return kTemplates;
}
const std::array<NimbrelAppID, kDiscoveryOrderLength>& portfolioDiscoveryOrder() {
  return kDiscoveryOrder;
}

nlohmann::json CrossAppReward::toJSONValue() const {
  return {{"id", id},
          {"sourceApp", appJSON(sourceApp)},
          {"targetApp", appJSON(targetApp)},
          {"milestoneKey", milestoneKey},
          {"rewardTitle", rewardTitle},
          {"requirementText", requirementText},
          {"isUnlocked", isUnlocked}};
}

nlohmann::json CrossAppDiscoveryCard::toJSONValue() const {
  return {{"id", id},
          {"app", appJSON(app)},
          {"perkSubtitle", perkSubtitle},
          {"appStoreURL", appStoreURL},
          {"usesIDFA", usesIDFA}};
}

nlohmann::json PortfolioGraphSnapshot::toJSONValue() const {
  // Starting from an explicit array makes an empty list come out as [] instead of null.
  auto rewardArray = nlohmann::json::array();
  for (const auto& r : rewards) rewardArray.push_back(r.toJSONValue());
  auto cardArray = nlohmann::json::array();
  for (const auto& c : discoveryCards) cardArray.push_back(c.toJSONValue());
  return {{"profile", profile.toJSONValue()},
          {"rewards", std::move(rewardArray)},
          {"unlockedCount", unlockedCount},
          {"discoveryCards", std::move(cardArray)},
          {"usesIDFA", usesIDFA}};
}

std::vector<CrossAppReward> buildCrossAppRewards(const NimbrelStudioProfile& profile) {
  std::vector<CrossAppReward> rewards;
  rewards.reserve(kTemplates.size());
  for (const auto& t : kTemplates) {
    // Any one of the three conditions is enough. Visiting emberforge therefore unlocks both the
    // first and the last row, as both name it as source app, even without either milestone.
    const bool unlocked = profile.milestones.contains(std::string(t.milestoneKey)) ||
                          profile.visitedApps.contains(std::string(rawValue(t.sourceApp))) ||
                          profile.unlockedRewardIDs.contains(std::string(t.id));
    rewards.push_back({std::string(t.id), t.sourceApp, t.targetApp, std::string(t.milestoneKey),
                       std::string(t.rewardTitle), std::string(t.requirementText), unlocked});
  }
  return rewards;
}

NimbrelStudioProfile withUnlockedRewards(NimbrelStudioProfile profile) {
  // The rewards are a separate list built before the loop, so inserting into the profile doesn't
  // disturb the iteration. A stored id satisfies the third unlock condition from then on, which
  // keeps the reward unlocked even if its milestone later leaves the profile.
  for (const auto& reward : buildCrossAppRewards(profile)) {
    if (reward.isUnlocked) profile.unlockedRewardIDs.insert(reward.id);
  }
  return profile;
}

PortfolioGraphSnapshot evaluatePortfolio(const NimbrelStudioProfile& profile, NimbrelAppID currentApp) {
  PortfolioGraphSnapshot snapshot;
  snapshot.profile = profile;
  snapshot.rewards = buildCrossAppRewards(profile);
  snapshot.unlockedCount = std::count_if(snapshot.rewards.begin(), snapshot.rewards.end(),
                                         [](const auto& r) { return r.isUnlocked; });
  for (const NimbrelAppID app : kDiscoveryOrder) {
    if (app == currentApp) continue;
    if (snapshot.discoveryCards.size() == kMaxDiscoveryCards) break;
    // An app matches as source or target, and the earliest row wins: voltyard gets "Fern Canopy
    // Shader" from the second row, where it is the target, not the "Arc Spark Trail" of its own
    // row.
    const auto named = std::find_if(kTemplates.begin(), kTemplates.end(), [app](const auto& t) {
      return t.sourceApp == app || t.targetApp == app;
    });
    // Of the apps in the discovery order only harefield has no reward row; for such an app the
    // tagline stands in for the reward title.
    const std::string_view perk = named != kTemplates.end() ? named->rewardTitle : shortTagline(app);
    std::string subtitle(shortTagline(app));
    // The escapes are the UTF-8 bytes of a middle dot. The space after them also ends the hex
    // escape, which would swallow a following hex digit.
    subtitle += " \xC2\xB7 Unlocks: ";
    subtitle += perk;
    snapshot.discoveryCards.push_back(
        {"card_" + std::string(rawValue(app)), app, std::move(subtitle), appStoreURL(app), false});
  }
  return snapshot;
}

}  // namespace nimbrel
