#include "platform/portfolio/nimbrel_portfolio_graph.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "store_fixture.h"

using namespace nimbrel;

namespace {

constexpr std::string_view kKey = NimbrelPortfolioGraph::kStorageKey;
const std::string kTidewatch = "com.nimbrel.tidewatch";

class PortfolioGraph : public nimbrel::testing::StoreFixture {
 protected:
  NimbrelStudioProfile stored(const FolderKeyValueStore& store) {
    const auto bytes = store.read(kKey);
    if (!bytes) ADD_FAILURE() << "nothing stored in " << store.directory();
    const auto profile = bytes ? NimbrelStudioProfile::decodeJSON(*bytes) : std::nullopt;
    if (bytes && !profile) ADD_FAILURE() << "unreadable copy in " << store.directory() << ": " << *bytes;
    return profile.value_or(NimbrelStudioProfile{});
  }

  // Runs `body` in a child process and waits for it; the child sees the stores through the
  // environment, as another app would.
  void inChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      body();
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  void pointEnvironmentAtStores() {
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("NIMBREL_CLOUD_DIR", (root_ / "cloud").c_str(), 1);
  }
};

NimbrelStudioProfile visitOf(const std::string& raw) {
  NimbrelStudioProfile p = NimbrelStudioProfile::fresh(1700000000);
  p.visitedApps = {raw};
  return p;
}

}  // namespace

TEST_F(PortfolioGraph, FirstVisitOnFreshStoresUnlocksTheTidewatchReward) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  EXPECT_EQ(graph.currentProfile().schemaVersion, 2);
  EXPECT_FALSE(stores().local.read(kKey)) << "loading writes nothing";

  const auto merged = graph.mergeAndSave(visitOf(kTidewatch));
  const auto snapshot = NimbrelPortfolioGraph::evaluate(merged, NimbrelAppID::tidewatch);
  EXPECT_EQ(snapshot.unlockedCount, 1);
  EXPECT_TRUE(snapshot.rewards[9].isUnlocked);
  for (const auto& store : {stores().local, stores().cloud}) {
    const auto saved = stored(store);
    EXPECT_EQ(saved.schemaVersion, 2);
    EXPECT_EQ(saved.visitedApps, std::set<std::string>{kTidewatch});
    EXPECT_EQ(saved.unlockedRewardIDs, std::set<std::string>{"rw_tidewatch_summit_pennant"});
    EXPECT_EQ(store.read(kKey), merged.encodeJSON()) << "both stores hold the bytes of the returned profile";
  }
  EXPECT_EQ(graph.currentProfile(), merged);
}

TEST_F(PortfolioGraph, RecordOperations) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  auto first = graph.recordBlueprintShared(NimbrelAppID::tidewatch);
  EXPECT_EQ(first.profile.sharedBlueprintCount, 1);
  EXPECT_TRUE(first.rewards[11].isUnlocked);
  EXPECT_EQ(first.unlockedCount, 2);
  auto second = graph.recordBlueprintShared(NimbrelAppID::tidewatch);
  EXPECT_EQ(second.profile.sharedBlueprintCount, 2);
  EXPECT_EQ(second.profile.unlockedRewardIDs, first.profile.unlockedRewardIDs) << "nothing new unlocked";

  const auto voice = graph.recordVoiceCommand(NimbrelAppID::voltyard);
  EXPECT_EQ(voice.profile.voiceCommandsExecuted, 1);
  EXPECT_TRUE(voice.profile.milestones.contains("used_handsfree_voice"));
  EXPECT_TRUE(voice.rewards[2].isUnlocked) << "visiting voltyard unlocks its reward";
  EXPECT_EQ(voice.discoveryCards.size(), 8u);
  for (const auto& card : voice.discoveryCards) EXPECT_NE(card.app, NimbrelAppID::voltyard);

  const double inf = std::numeric_limits<double>::infinity();
  graph.recordVisit(NimbrelAppID::tidewatch, std::nullopt, "keyOnly", std::nullopt);
  graph.recordVisit(NimbrelAppID::tidewatch, std::nullopt, std::nullopt, 5.0);
  graph.recordVisit(NimbrelAppID::tidewatch, std::nullopt, "forever", inf);
  const auto visit = graph.recordVisit(NimbrelAppID::tidewatch, "summit", "altitude", 3840.0);
  EXPECT_EQ(visit.profile.bestMetrics, (std::map<std::string, double>{{"altitude", 3840.0}}));
  EXPECT_TRUE(visit.profile.milestones.contains("summit"));
  EXPECT_EQ(stored(stores().cloud), visit.profile) << "an infinite metric must not stop later saves";
}

TEST_F(PortfolioGraph, ConcurrentThreadsNeverCountAnIncrementTwice) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) graph.recordVoiceCommand(NimbrelAppID::tidewatch);
  });
  for (int i = 0; i < 20; ++i) graph.recordVoiceCommand(NimbrelAppID::tidewatch);
  other.join();
  EXPECT_EQ(graph.currentProfile().voiceCommandsExecuted, 40);
  EXPECT_EQ(stored(stores().local).voiceCommandsExecuted, 40);
}

TEST_F(PortfolioGraph, LoadMergesBothStoresAndSkipsUnreadableCopies) {
  NimbrelStudioProfile local = visitOf("com.nimbrel.glasshouse");
  local.sharedBlueprintCount = 4;
  NimbrelStudioProfile cloud = visitOf("com.nimbrel.voltyard");
  cloud.voiceCommandsExecuted = 9;
  cloud.bestMetrics = {{"height", 12}};
  ASSERT_TRUE(stores().local.write(kKey, *local.encodeJSON()));
  ASSERT_TRUE(stores().cloud.write(kKey, *cloud.encodeJSON()));
  {
    NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
    EXPECT_EQ(graph.currentProfile(), NimbrelStudioProfile::mergeCRDT(local, cloud));
  }

  // A torn local copy is ignored on loading and replaced by the full merge on the next save;
  // nothing the readable copy held is lost.
  const std::string good = *cloud.encodeJSON();
  for (const std::string& broken : {good.substr(0, good.size() / 2), std::string(), std::string("null"),
                                    std::string(R"({"schemaVersion":2})")}) {
    SCOPED_TRACE(broken);
    ASSERT_TRUE(stores().local.write(kKey, broken));
    ASSERT_TRUE(stores().cloud.write(kKey, good));
    NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
    EXPECT_EQ(graph.currentProfile(), cloud);
    graph.recordVisit(NimbrelAppID::tidewatch);
    const auto saved = stored(stores().local);
    EXPECT_EQ(saved.voiceCommandsExecuted, 9);
    EXPECT_EQ(saved.bestMetrics, cloud.bestMetrics);
    EXPECT_EQ(stores().local.read(kKey), stores().cloud.read(kKey));
  }
}

// Two apps that loaded the same profile and save one after the other both keep their update.
TEST_F(PortfolioGraph, SaveMergesWhatAnotherWriterStored) {
  NimbrelPortfolioGraph a(std::nullopt, stores(), false);
  NimbrelPortfolioGraph b(std::nullopt, stores(), false);
  a.recordBlueprintShared(NimbrelAppID::emberforge);
  const auto snapshot = b.recordVoiceCommand(NimbrelAppID::glasshouse);
  EXPECT_EQ(snapshot.profile.sharedBlueprintCount, 1) << "the returned profile includes the stored one";
  const auto saved = stored(stores().cloud);
  EXPECT_EQ(saved.visitedApps, (std::set<std::string>{"com.nimbrel.emberforge", "com.nimbrel.glasshouse"}));
  EXPECT_EQ(saved.sharedBlueprintCount, 1);
  EXPECT_EQ(saved.voiceCommandsExecuted, 1);
  EXPECT_EQ(b.currentProfile(), saved);
}

TEST_F(PortfolioGraph, ExternalChangeOfTheSharedStoreIsMergedAndWrittenBack) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), true);
  graph.recordVisit(NimbrelAppID::tidewatch);
  // Another device's copy arrives in the shared folder only (as a file-sync tool would put it).
  NimbrelStudioProfile remote = visitOf("com.nimbrel.skyferry");
  remote.milestones = {"skyferry_first_landing"};
  ASSERT_TRUE(stores().cloud.write(kKey, *remote.encodeJSON()));
  ASSERT_TRUE(
      eventually([&] { return graph.currentProfile().visitedApps.contains("com.nimbrel.skyferry"); }));
  // Written back to both stores: the remote copy does not wipe the local visit.
  for (const auto& store : {stores().local, stores().cloud}) {
    EXPECT_TRUE(eventually([&] {
      const auto saved = stored(store);
      return saved.visitedApps.contains("com.nimbrel.skyferry") && saved.visitedApps.contains(kTidewatch) &&
             saved.unlockedRewardIDs.contains("rw_skyferry_contrail_banner");
    })) << store.directory();
  }
}

TEST_F(PortfolioGraph, ProfileRecordedByOneProcessIsReadByAnother) {
  pointEnvironmentAtStores();
  inChild([] {
    NimbrelPortfolioGraph graph;
    graph.recordVoiceCommand(NimbrelAppID::tidewatch);
  });
  NimbrelPortfolioGraph graph(std::nullopt, PortfolioStores::standard(), false);
  EXPECT_EQ(graph.currentProfile().voiceCommandsExecuted, 1);
  EXPECT_TRUE(graph.currentProfile().visitedApps.contains(kTidewatch));
  EXPECT_TRUE(std::filesystem::exists(root_ / "config" / "cragline3d" / "defaults"));
}

TEST_F(PortfolioGraph, TwoProcessesRecordingAtOnceKeepEverything) {
  pointEnvironmentAtStores();
  constexpr int kEach = 200;
  pid_t children[2];
  for (int which = 0; which < 2; ++which) {
    children[which] = ::fork();
    ASSERT_GE(children[which], 0);
    if (children[which] == 0) {
      NimbrelPortfolioGraph graph;  // the standard stores, watching the shared one
      for (int i = 0; i < kEach; ++i) {
        if (which == 0) {
          graph.recordBlueprintShared(NimbrelAppID::cubewright);
        } else {
          graph.recordVoiceCommand(NimbrelAppID::chordgarden);
        }
      }
      std::_Exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto stores = PortfolioStores::standard();
  for (const auto& store : {stores.local, stores.cloud}) {
    const auto saved = stored(store);
    EXPECT_EQ(saved.visitedApps,
              (std::set<std::string>{"com.nimbrel.chordgarden", "com.nimbrel.cubewright"}));
    EXPECT_EQ(saved.milestones, (std::set<std::string>{"shared_first_blueprint", "used_handsfree_voice"}));
    EXPECT_EQ(saved.sharedBlueprintCount, kEach);
    EXPECT_EQ(saved.voiceCommandsExecuted, kEach);
    EXPECT_EQ(saved.unlockedRewardIDs,
              (std::set<std::string>{"rw_cubewright_prism_rail_skin", "rw_chordgarden_harmonic_buoy",
                                     "rw_universal_blueprint_pioneer"}));
  }
}

TEST_F(PortfolioGraph, KilledRecorderLeavesAReadableProfile) {
  pointEnvironmentAtStores();
  for (int round = 0; round < 4; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NimbrelPortfolioGraph graph(std::nullopt, PortfolioStores::standard(), false);
      for (;;) graph.recordVoiceCommand(NimbrelAppID::tidewatch);
    }
    // Kill it at a different point of its save loop each round, once it has saved at least once.
    const auto count = [] {
      const auto bytes = PortfolioStores::standard().local.read(kKey);
      const auto profile = bytes ? NimbrelStudioProfile::decodeJSON(*bytes) : std::nullopt;
      return profile ? profile->voiceCommandsExecuted : 0;
    };
    const auto reached = count() + 1;
    EXPECT_TRUE(eventually([&] { return count() >= reached; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 11 * round));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const auto stores = PortfolioStores::standard();
    const auto local = stored(stores.local);
    EXPECT_GT(local.voiceCommandsExecuted, 0);
    // The shared copy may lag the local one by the save that was cut short (even be missing after
    // the very first save), never more, and is never a broken copy.
    const auto cloudBytes = stores.cloud.read(kKey);
    const auto cloud = cloudBytes ? NimbrelStudioProfile::decodeJSON(*cloudBytes) : std::nullopt;
    EXPECT_TRUE(!cloudBytes || cloud) << *cloudBytes;
    EXPECT_LE(local.voiceCommandsExecuted - (cloud ? cloud->voiceCommandsExecuted : 0), 1);
  }
  // The next writer continues from the highest count either store held.
  NimbrelPortfolioGraph graph(std::nullopt, PortfolioStores::standard(), false);
  const auto before = graph.currentProfile().voiceCommandsExecuted;
  EXPECT_EQ(graph.recordVoiceCommand(NimbrelAppID::tidewatch).profile.voiceCommandsExecuted, before + 1);
}
