// The store's connections to the kit: the sound of each action, the voice mapping, and the
// expedition as a blueprint in and out (saved into the app's workspace ledger on disk).
#include <gtest/gtest.h>

#include <QLocale>
#include <QObject>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "cragline_store.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/portfolio/nimbrel_cloud_workspace_sync.h"

namespace {

using cragline::CraglineStore;
using nimbrel::SoundFab3FoleyCue;
using nimbrel::SoundFabAcousticSpace;

// Each test gets a new store wired to a memory-only sound player, plus its own empty settings,
// data and cloud directories. The members are constructed before SetUp runs, so the locale and the
// directories set there affect only what the store looks up later, such as the ledger it opens
// when a blueprint is saved.
class StoreIntegrations : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dir_ = std::filesystem::temp_directory_path() / ("cragline-store-" + std::to_string(::getpid()));
    // The process id keeps parallel test processes apart, but tests in one process share this
    // path. Removing it first means a run that ended before TearDown cannot leave a saved
    // blueprint for this one to find.
    std::filesystem::remove_all(dir_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("NIMBREL_CLOUD_DIR", (dir_ / "cloud").c_str(), 1);
    foley_.buildAllPools();
    store_.setFoleyPlayer(&foley_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Plays of the cue so far, as the round-robin cursor counts them (absent before the first).
  std::int64_t cursor(SoundFab3FoleyCue cue) const { return foley_.roundRobinCursor(cue).value_or(0); }

  std::filesystem::path dir_;
  // Declared before store_, so it is destroyed after it: the store holds a plain pointer to this
  // player.
  nimbrel::NimbrelSoundFab3Foley foley_{nimbrel::FoleySink::memory()};
  CraglineStore store_;
};

TEST_F(StoreIntegrations, EachActionPlaysItsCueBetweenStateChangeAndBanner) {
  // The cursor seen when the state changes and when the banner changes tells the order.
  std::int64_t atState = -2, atBanner = -2;
  // A lambda connected without a receiver object runs inside the emit, so each one reads the
  // cursor at the exact moment of its signal. Both write to locals of this test, so the store must
  // not change once the body has returned.
  QObject::connect(&store_, &CraglineStore::belayLockedChanged,
                   [&] { atState = cursor(SoundFab3FoleyCue::softCloseLatch); });
  QObject::connect(&store_, &CraglineStore::statusBannerChanged,
                   [&] { atBanner = cursor(SoundFab3FoleyCue::softCloseLatch); });
  store_.toggleBelayLock();
  // 0 means the latch had not yet played when the state changed; 1 means it had when the banner
  // changed. The starting value -2 matches neither, so a signal that never comes fails too.
  EXPECT_EQ(atState, 0);
  EXPECT_EQ(atBanner, 1);

  // Starting from another acoustic space shows that the action itself switches it to outdoorOpen.
  // Placing a piton uses the same latch cue as the belay, which takes that count to 2.
  foley_.setAcousticSpace(SoundFabAcousticSpace::muffledInterior);
  store_.placePiton();
  EXPECT_EQ(foley_.acousticSpace(), SoundFabAcousticSpace::outdoorOpen);
  EXPECT_EQ(cursor(SoundFab3FoleyCue::softCloseLatch), 2);

  for (int i = 0; i < 5; ++i) store_.haulExpeditionPack();  // the fifth, at the limit, still plays
  // The cursor wraps: five plays read 1 and the gust's sixth reads 2, which fits a pool of four.
  // Without the fifth play it would read 0 here.
  EXPECT_EQ(cursor(SoundFab3FoleyCue::steelHawserCreak), 1);
  store_.triggerAlpineGustAndRockfall();
  EXPECT_EQ(cursor(SoundFab3FoleyCue::steelHawserCreak), 2);

  // The wind slider changes the wind only.
  const QString banner = store_.statusBanner();
  store_.setWindKnots(36.0);
  EXPECT_EQ(store_.windKnots(), 36.0);
  EXPECT_EQ(store_.statusBanner(), banner);
  EXPECT_EQ(cursor(SoundFab3FoleyCue::steelHawserCreak), 2);
  EXPECT_EQ(store_.rockfallCounter(), 1);
}

// A gust lifts calm wind to 48 and drops strong wind to 22. Getting 48 from exactly 38 puts the
// threshold itself on the calm side; a comparison that included 38 in the strong side would give
// 22.
TEST_F(StoreIntegrations, ExactlyThirtyEightKnotsCountsAsCalm) {
  store_.setWindKnots(38.0);
  store_.triggerAlpineGustAndRockfall();
  EXPECT_EQ(store_.windKnots(), 48.0);
}

// A new store has a locked belay, 3 pitons, a 2.65 m haul and no rockfall, so each accepted id
// changes one column of its row. The last five rows must change nothing: wrong case, empty,
// unknown and trailing space are not trimmed or folded into a match.
TEST_F(StoreIntegrations, VoiceActionIdsAreMatchedExactly) {
  const struct {
    const char* id;
    bool belay;
    qint64 pitons;
    float haul;
    qint64 rockfalls;
  } cases[] = {
      {"lock_belay", false, 3, 2.65f, 0}, {"place_piton", true, 4, 2.65f, 0},
      {"haul_pack", true, 3, 3.1f, 0},    {"trigger_gust", true, 3, 2.65f, 1},
      {"Lock_Belay", true, 3, 2.65f, 0},  {"", true, 3, 2.65f, 0},
      {"unknown", true, 3, 2.65f, 0},     {"place_piton ", true, 3, 2.65f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CraglineStore store;
    store.setFoleyPlayer(&foley_);
    nimbrel::VoiceCommandResolution resolution{};
    resolution.actionID = c.id;
    store.handleVoice(resolution);
    EXPECT_EQ(store.belayLocked(), c.belay);
    EXPECT_EQ(store.pitonCount(), c.pitons);
    EXPECT_NEAR(store.haulHeightMeters(), c.haul, 1e-5f);
    EXPECT_EQ(store.rockfallCounter(), c.rockfalls);
  }
}

TEST_F(StoreIntegrations, BlueprintOfANewExpeditionIsSavedInTheLedger) {
  // The status stays empty until a save has been tried, so an empty value differs from a failed
  // save.
  EXPECT_FALSE(store_.lastBlueprintSaveStatus());
  const auto blueprint = store_.makeBlueprint();
  ASSERT_TRUE(store_.lastBlueprintSaveStatus());
  EXPECT_TRUE(store_.lastBlueprintSaveStatus()->ok()) << store_.lastBlueprintSaveStatus()->describe();
  EXPECT_EQ(
      nimbrel::writeBlueprintJson(blueprint),
      R"({"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"})");

  // A fresh sync reads the saved entry back from disk.
  nimbrel::NimbrelCloudWorkspaceSync ledger(nimbrel::NimbrelAppID::tidewatch);
  // This is a copy, so the first entry can still be compared after the second save replaces it
  // under the same key.
  const auto saved = ledger.currentLedger().savedBlueprintsByID;
  ASSERT_EQ(saved.count("alpine_latest"), 1u);
  // With position 0, rfind can match only at the start, which makes this a prefix test; the rest
  // of the share code is not pinned.
  EXPECT_EQ(saved.at("alpine_latest").rfind("NM3D-904BA16F-", 0), 0u);

  store_.setWindKnots(35.0);
  EXPECT_EQ(store_.makeBlueprint().presetID, "alpenglow");
  store_.setWindKnots(48.0);
  store_.placePiton();
  const auto storm = store_.makeBlueprint();
  EXPECT_EQ(storm.presetID, "stormGust");
  EXPECT_EQ(storm.title, "Alpine Pitch 3875m · 4 Pitons");
  EXPECT_NE(nimbrel::NimbrelCloudWorkspaceSync(nimbrel::NimbrelAppID::tidewatch)
                .currentLedger()
                .savedBlueprintsByID.at("alpine_latest"),
            saved.at("alpine_latest"));
}

// Saving to injected stores must also leave the default ledger alone. That last check means
// something only because SetUp starts with empty directories.
TEST_F(StoreIntegrations, BlueprintGoesToTheStoresTheStoreWasGiven) {
  const nimbrel::PortfolioStores given{nimbrel::FolderKeyValueStore(dir_ / "given-local"),
                                       nimbrel::FolderKeyValueStore(dir_ / "given-shared")};
  store_.setWorkspaceStores(given);
  store_.placePiton();
  store_.makeBlueprint();
  ASSERT_TRUE(store_.lastBlueprintSaveStatus());
  EXPECT_TRUE(store_.lastBlueprintSaveStatus()->ok()) << store_.lastBlueprintSaveStatus()->describe();

  const auto saved = nimbrel::NimbrelCloudWorkspaceSync(nimbrel::NimbrelAppID::tidewatch, given)
                         .currentLedger()
                         .savedBlueprintsByID;
  ASSERT_EQ(saved.count("alpine_latest"), 1u);
  const auto decoded = nimbrel::NimbrelUGCShareCodec::decode(saved.at("alpine_latest"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->title, "Alpine Pitch 3875m · 4 Pitons");
  EXPECT_TRUE(nimbrel::NimbrelCloudWorkspaceSync(nimbrel::NimbrelAppID::tidewatch)
                  .currentLedger()
                  .savedBlueprintsByID.empty());
}

// Altitude is held to 1200..8848, wind to 5..65 and pitons to 1..12. Fractions of whole-number
// fields are dropped (4000.9 becomes 4000, 3.9 becomes 3), and a missing or NaN value keeps the
// current one. Clamping has to come before the conversion to an integer, because converting a
// double like 1e300 directly is undefined.
TEST_F(StoreIntegrations, ApplyingABlueprintClampsInTableOrderAndIgnoresTheRest) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::map<std::string, double> parameters;
    qint64 altitude;
    double wind;
    qint64 pitons;
  } cases[] = {
      {{{"altM", 10000}, {"windKt", 100}, {"pitons", 40}}, 8848, 65, 12},
      {{{"altM", 500}, {"windKt", 1}, {"pitons", 0}}, 1200, 5, 1},
      {{{"altM", 4000.9}, {"pitons", 3.9}}, 4000, 24, 3},
      {{{"altM", inf}, {"windKt", -inf}, {"pitons", -inf}}, 8848, 5, 1},
      {{{"altM", 1e300}, {"pitons", -1e300}}, 8848, 24, 1},
      {{{"altM", nan}, {"windKt", nan}, {"pitons", nan}}, 3840, 24, 3},
      {{}, 3840, 24, 3},
  };
  for (const auto& c : cases) {
    CraglineStore store;
    store.setFoleyPlayer(&foley_);
    const QString banner = store.statusBanner();
    // With no flags given, the belay must stay locked, and the title and preset must not reach the
    // banner.
    nimbrel::Nimbrel3DBlueprint blueprint{
        1, nimbrel::BlueprintSceneKind::defenseArena, "t", "p", c.parameters, {}, {}};
    store.applyBlueprint(blueprint);
    EXPECT_EQ(store.altitudeMeters(), c.altitude);
    EXPECT_EQ(store.windKnots(), c.wind);
    EXPECT_EQ(store.pitonCount(), c.pitons);
    EXPECT_TRUE(store.belayLocked());
    EXPECT_EQ(store.statusBanner(), banner);
  }
  // Only the flag is set here. The belay goes slack without the latch sound that toggleBelayLock
  // would play.
  nimbrel::Nimbrel3DBlueprint slack{
      1, nimbrel::BlueprintSceneKind::defenseArena, "t", "p", {}, {{"belayLocked", false}}, {}};
  store_.applyBlueprint(slack);
  EXPECT_FALSE(store_.belayLocked());
  EXPECT_EQ(cursor(SoundFab3FoleyCue::softCloseLatch), 0);  // nothing played
}

}  // namespace
