// The hub's model without a window: contracts per showing and per UTC day, ticks with the confirm
// cue, the catalog refresh bound to the showing, and portal links that open only https.
#include "platform/liveops/nimbrel_ecosystem_hub_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <vector>

#include "catalog_http_server.h"
#include "core/foley/foley_cue.h"
#include "core/liveops/ecosystem_portals.h"
#include "core/util/iso8601.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/util/https_link_opener.h"

namespace {

using nimbrel::NimbrelEcosystemHubModel;
using nimbrel::NimbrelLiveOpsCatalog;
using nimbrel::testing::CatalogServer;
using Outcome = NimbrelLiveOpsCatalog::RefreshOutcome;

// The text must parse: the result is dereferenced without a check.
std::chrono::system_clock::time_point at(const char* iso) {
  return *nimbrel::parseIso8601(iso);
}

// Titles alone, because ids contain the day and completion changes with a press; comparing whole
// contracts would differ even if the same ones were drawn.
std::vector<std::string> titles(const NimbrelEcosystemHubModel& hub) {
  std::vector<std::string> out;
  for (const auto& c : hub.contracts()) out.push_back(c.title);
  return out;
}

// A single drop and another season title, so both the count and the header tell it from the
// built-in season of three drops.
const QByteArray kOneDrop =
    R"({"schemaVersion":1,"seasonTitle":"Spring Thaw","drops":[)"
    R"({"id":"a","title":"Alpha","subtitle":"s","badge":"NEW","presetKey":"p","priceLabel":"Free"}]})";

// Every test talks to a local server through the hub endpoint setting.
class HubModel : public ::testing::Test {
 protected:
  // The server member already exists here, so its address is known before a test shows the hub.
  // TearDown removes the setting again so that it does not leak into later tests.
  void SetUp() override { qputenv("NIMBREL_HUB_URL", server_.baseUrl().toUtf8()); }
  void TearDown() override { qunsetenv("NIMBREL_HUB_URL"); }

  // Declared before the catalog and therefore destroyed after it, so the server outlives any
  // refresh that is still running.
  CatalogServer server_;
  NimbrelLiveOpsCatalog catalog_;
};

TEST_F(HubModel, EachShowingDrawsTodaysContractsAfreshAndTheDayTurnsAtUtcMidnight) {
  // A failing answer keeps the catalog out of this test, which is about contracts only.
  server_.set({500, ""});
  NimbrelEcosystemHubModel hub(catalog_);
  auto now = at("2025-01-30T23:59:59Z");
  // Captures now by reference, so assigning to it later moves the hub's clock.
  hub.setClock([&] { return now; });
  EXPECT_TRUE(hub.contracts().empty()) << "nothing before the first showing";

  hub.show();
  EXPECT_EQ(hub.seedID(), "2025-01-30");
  EXPECT_EQ(hub.contractsHeader(), "Daily Studio Contracts · 2025-01-30");
  EXPECT_EQ(hub.contracts(),
            nimbrel::NimbrelDailyContractEngine::contractsForToday(nimbrel::NimbrelAppID::tidewatch, now));
  const auto before = titles(hub);

  // Completed on purpose, so that the check after the second showing can tell a fresh list from a
  // kept one.
  hub.toggleContract(1);
  EXPECT_TRUE(hub.contracts()[1].completed);
  hub.hide();
  now = at("2025-01-31T00:00:00Z");  // one second later, a new UTC day
  hub.show();
  EXPECT_EQ(hub.seedID(), "2025-01-31");
  EXPECT_NE(titles(hub), before);
  // Pool rows 3, 4 and 0 on this day for this app.
  EXPECT_EQ(hub.contracts()[0].title, "Verify zero layout conflicts & clearances");
  // The suffix is the place in the list, not the pool row: the third contract ends in 2 though it
  // comes from row 0.
  EXPECT_EQ(hub.contracts()[2].id, "2025-01-31_2");
  for (const auto& c : hub.contracts()) EXPECT_FALSE(c.completed) << "a new showing starts uncompleted";

  // The display list carries the points as the row shows them.
  EXPECT_EQ(hub.contractsForDisplay().at(0).toMap().value("rewardText").toString(), "+140 XP");
}

TEST_F(HubModel, PressingAContractTwiceUncompletesItAndPlaysTheCueEachTime) {
  server_.set({500, ""});
  NimbrelEcosystemHubModel hub(catalog_);
  hub.show();
  auto& foley = nimbrel::NimbrelSoundFab3Foley::shared();
  const auto cue = nimbrel::SoundFab3FoleyCue::uiGlassConfirm;
  // The foley object is shared by the whole process and earlier tests may have advanced it, so
  // presses are counted from this value. It is read after show(), which keeps anything the showing
  // plays out of the count.
  const std::int64_t cursor = foley.roundRobinCursor(cue).value_or(0);
  QSignalSpy changed(&hub, &NimbrelEcosystemHubModel::contractsChanged);

  hub.toggleContract(0);
  EXPECT_TRUE(hub.contracts()[0].completed);
  EXPECT_FALSE(hub.contracts()[1].completed);
  hub.toggleContract(0);
  EXPECT_FALSE(hub.contracts()[0].completed);
  EXPECT_EQ(foley.roundRobinCursor(cue).value_or(0), cursor + 2) << "one confirm cue per press";
  EXPECT_EQ(changed.size(), 2);

  // Row 3 is the first past the three contracts.
  hub.toggleContract(3);
  hub.toggleContract(-1);
  EXPECT_EQ(foley.roundRobinCursor(cue).value_or(0), cursor + 2) << "rows that do not exist do nothing";
}

TEST_F(HubModel, AShowingRefreshesTheCatalogFromTheHubEndpoint) {
  server_.set({200, kOneDrop});
  NimbrelEcosystemHubModel hub(catalog_);
  QSignalSpy finished(&catalog_, &NimbrelLiveOpsCatalog::refreshFinished);
  QSignalSpy dropsChanged(&hub, &NimbrelEcosystemHubModel::dropsChanged);
  hub.show();
  // The refresh runs on the event loop, so it is still pending when show() returns and ends only
  // inside the wait below.
  EXPECT_TRUE(hub.isRefreshing());
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_EQ(finished.first().at(0).value<Outcome>(), Outcome::applied);
  EXPECT_FALSE(hub.isRefreshing());
  EXPECT_EQ(server_.requests(), 1);
  EXPECT_EQ(hub.dropsHeader(), "Seasonal LiveOps Drops · Spring Thaw");
  EXPECT_EQ(hub.drops().size(), 1);
  // The new title and the new drops are announced together, once.
  EXPECT_EQ(dropsChanged.size(), 1);
}

TEST_F(HubModel, HidingCancelsTheRunningRefreshAndDiscardsItsResult) {
  // The answer is held back for 2000 ms, which leaves time to hide the hub while the request is
  // open.
  server_.set({200, kOneDrop, CatalogServer::Mode::delayed, {}, 2000});
  NimbrelEcosystemHubModel hub(catalog_);
  QSignalSpy finished(&catalog_, &NimbrelLiveOpsCatalog::refreshFinished);
  hub.show();
  QTest::qWait(150);  // the request is out, the answer not yet
  ASSERT_TRUE(hub.isRefreshing());
  hub.hide();
  // The cancel may have signalled inside hide() already. The wait sees only signals sent after it
  // starts, so waiting then would run into its timeout.
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(2000));
  }
  EXPECT_EQ(finished.first().at(0).value<Outcome>(), Outcome::cancelled);
  EXPECT_FALSE(hub.isRefreshing());
  // With the 150 ms above this makes at least 2450 ms since the request, so a late answer would
  // have arrived by now.
  QTest::qWait(2300);  // past the moment the server answers
  EXPECT_EQ(catalog_.seasonTitle(), "Winter Studio Collection");
  EXPECT_EQ(catalog_.drops().size(), 3u);
  // Still the one cancelled result: the late answer caused no second finish.
  EXPECT_EQ(finished.size(), 1);
}

TEST_F(HubModel, PortalsListNineRowsAndOpenOnlyTheirHttpsPreview) {
  NimbrelEcosystemHubModel hub(catalog_);
  const QVariantList portals = hub.portals();
  ASSERT_EQ(portals.size(), 9);
  const QVariantMap cragline = portals.at(7).toMap();
  EXPECT_EQ(cragline.value("title").toString(), "Cragline 3D");
  EXPECT_EQ(cragline.value("icon").toString(), "figure.climbing");
  EXPECT_TRUE(cragline.value("hasPreview").toBool());

  std::vector<QUrl> opened;
  // Replaces the launcher for the whole process, so the test records links instead of starting a
  // browser.
  const auto previous = nimbrel::HttpsLinkOpener::setLauncher([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(hub.openPortal(7));
  // Nine rows end at index 8, so 9 and -1 bracket the list; neither may reach the launcher.
  EXPECT_FALSE(hub.openPortal(9));
  EXPECT_FALSE(hub.openPortal(-1));
  // Restored before the ASSERT, which could leave the test early, because the lambda refers to a
  // local vector.
  nimbrel::HttpsLinkOpener::setLauncher(previous);
  ASSERT_EQ(opened.size(), 1u);
  // The hub setting points at the local server during this test, yet the link is the built-in one:
  // the portal table was built in main() before any test changed the setting.
  EXPECT_EQ(opened[0].toString(), "https://hub.nimbrel.dev/app/cragline3d");
}

}  // namespace
