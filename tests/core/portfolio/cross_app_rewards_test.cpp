/*
 * Checks the reward table, the unlock rules and the snapshot built from a studio profile. The
 * table is compared with expected app rows, because later tests refer to rewards by their position
 * in it. A profile then goes through evaluatePortfolio, which returns the rewards with their
 * unlock state, the discovery cards and the profile itself; withUnlockedRewards turns the same
 * result back into a profile to save. The last test looks at the JSON form of such a snapshot.
 */
#include "core/portfolio/cross_app_rewards.h"

#include <gtest/gtest.h>

#include <set>

using namespace nimbrel;

TEST(CrossAppRewards, TableFollowsTheRowIndices) {
  // Entry i of source and target gives the app rows of template i. Template 9, for example, leads
  // from row 11 to row 15.
  const int source[] = {0, 1, 2, 3, 5, 4, 6, 9, 8, 11, 10, 0};
  const int target[] = {1, 2, 0, 5, 4, 6, 7, 11, 21, 15, 20, 3};
  const auto& table = crossAppRewardTemplates();
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rowIndex(table[i].sourceApp), static_cast<std::size_t>(source[i]));
    EXPECT_EQ(rowIndex(table[i].targetApp), static_cast<std::size_t>(target[i]));
    EXPECT_TRUE(table[i].id.starts_with("rw_"));
    ids.insert(table[i].id);
    // The first eleven ids carry the case name of their source app. Template 11 shares source row
    // 0 with template 0 but has a universal id, so its fields are checked one by one below.
    if (i < 11) {
      EXPECT_TRUE(table[i].id.starts_with("rw_" + std::string(caseName(table[i].sourceApp)) + "_"));
    }
  }
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_EQ(table[11].id, "rw_universal_blueprint_pioneer");
  EXPECT_EQ(table[11].milestoneKey, "shared_first_blueprint");
  EXPECT_EQ(table[11].rewardTitle, "Studio Blueprint Pioneer Badge");
  EXPECT_EQ(table[11].requirementText, "Share or import any 3D Blueprint code");
  const int order[] = {0, 1, 2, 5, 4, 6, 3, 8, 9, 10, 11, 7, 21, 18};
  for (std::size_t i = 0; i < 14; ++i)
    EXPECT_EQ(rowIndex(portfolioDiscoveryOrder()[i]), static_cast<std::size_t>(order[i]));
}

TEST(CrossAppRewards, UnlockRules) {
  NimbrelStudioProfile p = NimbrelStudioProfile::fresh(1);
  EXPECT_EQ(evaluatePortfolio(p, NimbrelAppID::tidewatch).unlockedCount, 0);

  p.visitedApps = {"com.nimbrel.tidewatch", "com.nimbrel.nonexistent"};
  auto rewards = buildCrossAppRewards(p);
  ASSERT_EQ(rewards.size(), 12u);
  // Visiting tidewatch, row 11, unlocks template 9, whose source is that row. The second visited
  // id belongs to no template source and unlocks nothing.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(rewards[i].isUnlocked, i == 9) << i;

  p.milestones = {"shared_first_blueprint"};
  p.unlockedRewardIDs = {"rw_glasshouse_fern_canopy_shader", "rw_retired_reward"};
  const auto snapshot = evaluatePortfolio(p, NimbrelAppID::tidewatch);
  // The three come from different rules: template 9 from the visited app, template 11 from the
  // milestone and template 1 from the id already stored in the profile.
  EXPECT_EQ(snapshot.unlockedCount, 3) << "an id no template has is kept but not counted";
  EXPECT_TRUE(snapshot.rewards[1].isUnlocked);
  EXPECT_TRUE(snapshot.rewards[11].isUnlocked);
  EXPECT_EQ(snapshot.profile, p);

  // Saving adds the two newly earned ids to the two stored ones. The retired id has to survive, so
  // the result holds four ids although only three rewards count as unlocked.
  const auto saved = withUnlockedRewards(p);
  EXPECT_EQ(saved.unlockedRewardIDs,
            (std::set<std::string>{"rw_glasshouse_fern_canopy_shader", "rw_retired_reward",
                                   "rw_tidewatch_summit_pennant", "rw_universal_blueprint_pioneer"}));
}

TEST(CrossAppRewards, DiscoveryCardsSkipTheCurrentApp) {
  const auto snapshot = evaluatePortfolio(NimbrelStudioProfile::fresh(1), NimbrelAppID::tidewatch);
  ASSERT_EQ(snapshot.discoveryCards.size(), 8u);
  // These are the first eight entries of the discovery order; the cards stop at eight although the
  // order goes on.
  const int rows[] = {0, 1, 2, 5, 4, 6, 3, 8};
  const auto& table = crossAppRewardTemplates();
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& card = snapshot.discoveryCards[i];
    EXPECT_EQ(rowIndex(card.app), static_cast<std::size_t>(rows[i]));
    EXPECT_EQ(card.id, "card_" + std::string(rawValue(card.app)));
    EXPECT_EQ(card.appStoreURL, appStoreURL(card.app));
    EXPECT_FALSE(card.usesIDFA);
  }
  // The perk comes from the template whose source is the card's app: card 7 is row 8, and template
  // 8 has source row 8. The escaped bytes are the UTF-8 form of a middle dot.
  EXPECT_EQ(snapshot.discoveryCards[7].perkSubtitle,
            std::string(shortTagline(NimbrelAppID::pigmentfield)) +
                " \xC2\xB7 Unlocks: " + std::string(table[8].rewardTitle));
  // Templates 0 and 11 both have source row 0; the card names the reward of the first one.
  EXPECT_EQ(snapshot.discoveryCards[0].perkSubtitle,
            std::string(shortTagline(NimbrelAppID::emberforge)) +
                " \xC2\xB7 Unlocks: " + std::string(table[0].rewardTitle));

  // Seen from an app outside the discovery order, the first eight rows are kept.
  const auto fromElsewhere = evaluatePortfolio(NimbrelStudioProfile::fresh(1), NimbrelAppID::mapwright);
  ASSERT_EQ(fromElsewhere.discoveryCards.size(), 8u);
  EXPECT_EQ(fromElsewhere.discoveryCards[7].app, NimbrelAppID::pigmentfield);
}

TEST(CrossAppRewards, SnapshotJsonUsesFieldNamesAndRawValues) {
  const auto json = evaluatePortfolio(NimbrelStudioProfile::fresh(1), NimbrelAppID::tidewatch).toJSONValue();
  EXPECT_EQ(json["rewards"].size(), 12u);
  EXPECT_EQ(json["rewards"][9]["sourceApp"], "com.nimbrel.tidewatch");
  EXPECT_EQ(json["rewards"][9]["isUnlocked"], false);
  EXPECT_EQ(json["discoveryCards"][0]["app"], "com.nimbrel.emberforge");
  EXPECT_EQ(json["unlockedCount"], 0);
  EXPECT_EQ(json["usesIDFA"], false);
  EXPECT_EQ(json["profile"]["schemaVersion"], 2);
}
