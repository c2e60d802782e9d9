// The studio pass model without a window: making it records one visit before it returns, and it
// shows the merged profile as it stood then.
#include "platform/portfolio/nimbrel_studio_pass_model.h"

#include <QUrl>
#include <QVariantMap>
#include <vector>

#include "platform/util/https_link_opener.h"
#include "store_fixture.h"

using namespace nimbrel;

namespace {

// Checks that constructing a pass model records a visit in both key-value stores, and that the
// model then serves the snapshot it took. Each test builds a graph over the fixture's pair of
// folders, then creates a model for one app, which is the step that writes. stored() decodes what
// a folder really holds, so disk contents can be compared with what the model reports.
class StudioPassModel : public nimbrel::testing::StoreFixture {
 protected:
  std::optional<NimbrelStudioProfile> stored(const FolderKeyValueStore& store) const {
    const auto bytes = store.read(NimbrelPortfolioGraph::kStorageKey);
    return bytes ? NimbrelStudioProfile::decodeJSON(*bytes) : std::nullopt;
  }
};

TEST_F(StudioPassModel, FirstOpeningOnFreshStoresWritesTheVisitAndShowsOneOfTwelve) {
  const PortfolioStores both = stores();
  NimbrelPortfolioGraph graph(std::nullopt, both, false);
  // Building the graph alone leaves the local store empty, so the profile found below must come
  // from the model's constructor.
  ASSERT_FALSE(stored(both.local));

  NimbrelStudioPassModel pass(NimbrelAppID::tidewatch, graph);
  // Written to both stores by the time the model exists, before any sheet could draw it.
  for (const auto* store : {&both.local, &both.cloud}) {
    const auto profile = stored(*store);
    ASSERT_TRUE(profile) << store->directory();
    EXPECT_EQ(profile->visitedApps, std::set<std::string>{"com.nimbrel.tidewatch"});
    EXPECT_EQ(profile->unlockedRewardIDs, std::set<std::string>{"rw_tidewatch_summit_pennant"});
  }

  EXPECT_EQ(pass.unlockedCount(), 1);
  EXPECT_EQ(pass.rewardCount(), 12);
  EXPECT_EQ(pass.headerCaption(),
            "1 of 12 cross-app studio finishes unlocked via private iCloud Sync. Zero ads, zero tracking.");
  const QVariantList rewards = pass.rewards();
  ASSERT_EQ(rewards.size(), 12);
  for (int i = 0; i < 12; ++i) {
    // One visit unlocks exactly one row, index 9. Its target app differs from the app that was
    // visited.
    EXPECT_EQ(rewards[i].toMap().value("isUnlocked").toBool(), i == 9) << "reward row " << i;
  }
  EXPECT_EQ(rewards[9].toMap().value("targetAppName").toString(), "Sundial Yard 3D");

  const QVariantList cards = pass.discoveryCards();
  ASSERT_EQ(cards.size(), 8);
  for (const QVariant& card : cards) {
    EXPECT_NE(card.toMap().value("id").toString(), "card_com.nimbrel.tidewatch");
  }
  EXPECT_EQ(cards[0].toMap().value("appName").toString(), "Emberforge 3D");
  EXPECT_EQ(cards[0].toMap().value("iconSymbol").toString(), "flame.fill");
}

TEST_F(StudioPassModel, EachModelIsOneVisitAndKeepsItsSnapshot) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  NimbrelStudioPassModel first(NimbrelAppID::tidewatch, graph);
  // Shared after the first model was built: the graph changes, but that model must keep row 11
  // locked.
  graph.recordBlueprintShared(NimbrelAppID::tidewatch);
  EXPECT_FALSE(first.rewards()[11].toMap().value("isUnlocked").toBool()) << "not recomputed while open";
  EXPECT_EQ(first.unlockedCount(), 1);

  NimbrelStudioPassModel second(NimbrelAppID::tidewatch, graph);
  const QVariantMap universal = second.rewards()[11].toMap();
  EXPECT_EQ(universal.value("rewardTitle").toString(), "Studio Blueprint Pioneer Badge");
  EXPECT_TRUE(universal.value("isUnlocked").toBool());
  // Two unlocked: the reward from the Tidewatch visit and the one from the shared blueprint. The
  // repeated visit adds nothing.
  EXPECT_EQ(second.unlockedCount(), 2);

  // A visit of another app records that app and shows cards from its point of view.
  NimbrelStudioPassModel other(NimbrelAppID::emberforge, graph);
  EXPECT_TRUE(graph.currentProfile().visitedApps.contains("com.nimbrel.emberforge"));
  EXPECT_EQ(other.discoveryCards()[0].toMap().value("id").toString(), "card_com.nimbrel.glasshouse");
}

TEST_F(StudioPassModel, CardsOpenTheirStorePageOnly) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  NimbrelStudioPassModel pass(NimbrelAppID::tidewatch, graph);
  std::vector<QUrl> asked;
  // The launcher outlives this test and captures a local by reference, so the previous one is kept
  // and put back. The checks in between use EXPECT, which carries on after a failure and still
  // reaches the restore.
  const auto previous = HttpsLinkOpener::setLauncher([&](const QUrl& url) {
    asked.push_back(url);
    return true;
  });
  EXPECT_TRUE(pass.openCard(7));
  // With eight cards the valid indexes are 0 to 7. The single recorded URL shows that 8 and -1
  // never reach the launcher.
  EXPECT_FALSE(pass.openCard(8));
  EXPECT_FALSE(pass.openCard(-1));
  HttpsLinkOpener::setLauncher(previous);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].toString(), "https://apps.nimbrel.dev/app/id6470215509") << "row 8, Pigmentfield 3D";
}

}  // namespace
