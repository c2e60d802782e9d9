#include "platform/portfolio/nimbrel_portfolio_graph.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

#include "child_process.h"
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

  // The copies of the profile kept aside in `store`'s folder, oldest first.
  static std::vector<std::filesystem::path> keptAside(const FolderKeyValueStore& store) {
    std::vector<std::filesystem::path> paths;
    if (!std::filesystem::exists(store.directory())) return paths;
    const std::string prefix = std::string(kKey) + ".unreadable-";
    for (const auto& e : std::filesystem::directory_iterator(store.directory())) {
      if (e.path().filename().string().starts_with(prefix)) paths.push_back(e.path());
    }
    // Names of one second carry a sequence number: order by it, then by the time stamp.
    std::sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
      const auto split = [&](const std::filesystem::path& p) {
        const std::string rest = p.filename().string().substr(prefix.size());
        return std::make_pair(rest.substr(0, 16), rest.size() > 16 ? std::stoi(rest.substr(17)) : 1);
      };
      return split(a) < split(b);
    });
    return paths;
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

// Queued commands show in the live copy at once and reach both stores on the writer thread,
// counted on top of what another instance saved meanwhile; none is lost or counted twice.
TEST_F(PortfolioGraph, QueuedVoiceCommandsCountAtOnceAndAreSavedOnTopOfOtherWriters) {
  NimbrelPortfolioGraph other(std::nullopt, stores(), false);
  {
    NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
    std::int64_t shown = 0;
    for (int i = 1; i <= 30; ++i) {
      const auto snapshot =
          graph.queueVoiceCommand(i % 2 ? NimbrelAppID::tidewatch : NimbrelAppID::emberforge);
      // At least one more each time (the other instance's saves show up as this one saves).
      EXPECT_GT(snapshot.profile.voiceCommandsExecuted, shown);
      shown = graph.currentProfile().voiceCommandsExecuted;
      EXPECT_GE(shown, i);
      if (i % 10 == 0) other.recordVoiceCommand(NimbrelAppID::glasshouse);  // lands between saves
    }
    graph.waitForQueuedSaves();
    ASSERT_TRUE(graph.lastWriteStatus() && graph.lastWriteStatus()->ok());
    // All 30 queued and the other instance's 3 are on the disk, whichever saved last (this graph
    // learns of the other's saves only when it saves again).
    EXPECT_EQ(stored(stores().local).voiceCommandsExecuted, 33);
    EXPECT_EQ(stored(stores().cloud).voiceCommandsExecuted, 33);
    // A sync record made while commands wait carries them; the writer then has nothing left.
    graph.queueVoiceCommand(NimbrelAppID::tidewatch);
    EXPECT_EQ(graph.recordVisit(NimbrelAppID::voltyard).profile.voiceCommandsExecuted, 34);
    graph.queueVoiceCommand(NimbrelAppID::tidewatch);
  }  // the destructor saves the last queued command
  for (const auto& store : {stores().local, stores().cloud}) {
    const auto saved = stored(store);
    EXPECT_EQ(saved.voiceCommandsExecuted, 35);
    EXPECT_TRUE(saved.milestones.contains("used_handsfree_voice"));
    EXPECT_EQ(saved.visitedApps, (std::set<std::string>{"com.nimbrel.emberforge", "com.nimbrel.glasshouse",
                                                        "com.nimbrel.tidewatch", "com.nimbrel.voltyard"}));
  }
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

  // A torn or foreign local copy is ignored on loading and replaced by the full merge on the next
  // save; nothing the readable copy held is lost, and the unreadable copy is kept aside first.
  const std::string good = *cloud.encodeJSON();
  std::string bad = good;
  bad.replace(bad.find("\"voiceCommandsExecuted\":9"), 25, "\"voiceCommandsExecuted\":\"9\"");
  for (const std::string& broken : {good.substr(0, good.size() / 2), std::string(), std::string("null"),
                                    std::string(R"({"schemaVersion":2})"), bad}) {
    SCOPED_TRACE(broken);
    ASSERT_TRUE(stores().local.write(kKey, broken));
    ASSERT_TRUE(stores().cloud.write(kKey, good));
    NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
    EXPECT_EQ(graph.currentProfile(), cloud);
    graph.recordVisit(NimbrelAppID::tidewatch);
    ASSERT_TRUE(graph.lastWriteStatus() && graph.lastWriteStatus()->ok());
    const auto saved = stored(stores().local);
    EXPECT_EQ(saved.voiceCommandsExecuted, 9);
    EXPECT_EQ(saved.bestMetrics, cloud.bestMetrics);
    EXPECT_EQ(stores().local.read(kKey), stores().cloud.read(kKey));
    const auto aside = keptAside(stores().local);
    ASSERT_FALSE(aside.empty());
    std::ifstream newest(aside.back(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(newest), {}), broken);
    EXPECT_TRUE(keptAside(stores().cloud).empty()) << "a readable copy is replaced as before";
  }
  EXPECT_EQ(keptAside(stores().local).size(), FolderKeyValueStore::kMaxKeptAside);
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

// Both instances loaded the same empty profile; each counts from what the stores hold when it
// saves, so neither increment is lost.
TEST_F(PortfolioGraph, TwoInstancesEachRecordingAVoiceCommandCountTwo) {
  NimbrelPortfolioGraph a(std::nullopt, stores(), false);
  NimbrelPortfolioGraph b(std::nullopt, stores(), false);
  EXPECT_EQ(a.recordVoiceCommand(NimbrelAppID::tidewatch).profile.voiceCommandsExecuted, 1);
  EXPECT_EQ(b.recordVoiceCommand(NimbrelAppID::tidewatch).profile.voiceCommandsExecuted, 2);
  EXPECT_EQ(a.recordBlueprintShared(NimbrelAppID::tidewatch).profile.sharedBlueprintCount, 1);
  EXPECT_EQ(b.recordBlueprintShared(NimbrelAppID::tidewatch).profile.sharedBlueprintCount, 2);
  for (const auto& store : {stores().local, stores().cloud}) {
    EXPECT_EQ(stored(store).voiceCommandsExecuted, 2);
    EXPECT_EQ(stored(store).sharedBlueprintCount, 2);
  }
  EXPECT_EQ(b.currentProfile(), stored(stores().local));
}

// A store that cannot take the record is named, with the reason, in the status of the save;
// the other store is still written and the caller still gets the merged profile.
TEST_F(PortfolioGraph, SaveReportsWhichStoresItReached) {
  NimbrelPortfolioGraph graph(std::nullopt, stores(), false);
  EXPECT_FALSE(graph.lastWriteStatus()) << "nothing saved yet";
  graph.recordVisit(NimbrelAppID::tidewatch);
  ASSERT_TRUE(graph.lastWriteStatus());
  EXPECT_TRUE(graph.lastWriteStatus()->ok());
  EXPECT_EQ(graph.lastWriteStatus()->describe(), "");

  std::filesystem::remove(stores().cloud.directory() / kKey);
  std::filesystem::create_directories(stores().cloud.directory() / kKey / "inside");
  const auto snapshot = graph.recordVoiceCommand(NimbrelAppID::tidewatch);
  EXPECT_EQ(snapshot.profile.voiceCommandsExecuted, 1);
  const auto status = graph.lastWriteStatus();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok());
  EXPECT_EQ(status->key, kKey);
  EXPECT_TRUE(status->local.written);
  EXPECT_FALSE(status->cloud.written);
  EXPECT_EQ(status->cloud.directory, stores().cloud.directory());
  EXPECT_EQ(status->cloud.reason, "cannot replace " + std::string(kKey) + ": Is a directory");
  EXPECT_EQ(status->describe(), "not saved to the shared store (" + stores().cloud.directory().string() +
                                    "): cannot replace " + std::string(kKey) + ": Is a directory");
  EXPECT_EQ(stored(stores().local), snapshot.profile);
}

// A shared folder that is the local folder under another path (a bind mount) is locked and
// written once; locking it twice would make the process wait for itself.
TEST_F(PortfolioGraph, SharedFolderThatIsTheLocalOneByAnotherPathIsWrittenOnce) {
  const auto local = root_ / "local";
  const auto other = root_ / "other";
  std::filesystem::create_directories(local);
  std::filesystem::create_directories(other);
  constexpr int kCannotMount = 77;
  const int status = nimbrel::testing::exitStatusWithin(std::chrono::seconds(30), [&] {
    // A private mount namespace, so the bind mount is seen by this child only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(local.c_str(), other.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      std::_Exit(kCannotMount);
    }
    NimbrelPortfolioGraph graph(std::nullopt, {FolderKeyValueStore(local), FolderKeyValueStore(other)},
                                false);
    graph.recordVoiceCommand(NimbrelAppID::tidewatch);
    const auto written = graph.lastWriteStatus();
    return written && written->ok() && written->oneFolder &&
           graph.recordVoiceCommand(NimbrelAppID::tidewatch).profile.voiceCommandsExecuted == 2;
  });
  if (status == kCannotMount) GTEST_SKIP() << "bind mounts need a private mount namespace (root)";
  EXPECT_EQ(status, 0) << (status == -1 ? "the save waited for its own lock" : "the save failed");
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

// Every process counts the same two counters: each increment is taken from what the stores hold
// under the key locks, so none is lost however the saves interleave.
TEST_F(PortfolioGraph, FourProcessesRecordingAtOnceKeepEveryIncrement) {
  pointEnvironmentAtStores();
  constexpr int kProcesses = 4;
  constexpr int kEach = 15;
  pid_t children[kProcesses];
  for (int which = 0; which < kProcesses; ++which) {
    children[which] = ::fork();
    ASSERT_GE(children[which], 0);
    if (children[which] == 0) {
      NimbrelPortfolioGraph graph;  // the standard stores, watching the shared one
      for (int i = 0; i < kEach; ++i) {
        graph.recordVoiceCommand(NimbrelAppID::chordgarden);
        graph.recordBlueprintShared(NimbrelAppID::cubewright);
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
    EXPECT_EQ(saved.voiceCommandsExecuted, kProcesses * kEach);
    EXPECT_EQ(saved.sharedBlueprintCount, kProcesses * kEach);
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
