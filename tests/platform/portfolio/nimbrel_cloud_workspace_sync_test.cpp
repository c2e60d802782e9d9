/*
 * Runs the workspace sync over a local and a cloud folder and compares the ledgers it returns with
 * those in the stores. Tests plant a ledger as JSON under the app's key or save through the sync,
 * then read back with a fresh sync or straight from a store. On loading, the two copies are merged
 * entry by entry, and the later timestamp decides an entry both hold. A save merges again with
 * what the stores hold at that moment and then writes to both.
 */
#include "platform/portfolio/nimbrel_cloud_workspace_sync.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/sha256.h"
#include "store_fixture.h"

using namespace nimbrel;

namespace {

// The helpers below read and write this key directly, so it has to match the sync's own; the first
// test checks that it does.
const std::string kKey = "com.nimbrel.workspace_crdt.com.nimbrel.tidewatch";

// Only the piton count varies, in both title and values, so comparing blueprints tells which save
// survived. The dot in the title is two UTF-8 bytes and takes non-ASCII text through the share
// code.
Nimbrel3DBlueprint pitch(int pitons) {
  return {1,
          BlueprintSceneKind::defenseArena,
          "Alpine Pitch 3840m \xC2\xB7 " + std::to_string(pitons) + " Pitons",
          "alpenglow",
          {{"altM", 3840}, {"pitons", pitons}, {"windKt", 24}},
          {{"belayLocked", true}},
          {}};
}

UniversalWorkspaceLedger ledger(double t, std::map<std::string, std::string> blueprints) {
  return {"com.nimbrel.tidewatch", t, std::move(blueprints), {}, {}};
}

class WorkspaceSync : public nimbrel::testing::StoreFixture {
 protected:
  void plant(const FolderKeyValueStore& store, const UniversalWorkspaceLedger& l) {
    ASSERT_TRUE(store.write(kKey, *l.encodeJSON()));
  }
  // Both store folders removed, for the next case of a table.
  void clearStores() {
    std::filesystem::remove_all(root_ / "config");
    std::filesystem::remove_all(root_ / "cloud");
  }
  std::optional<UniversalWorkspaceLedger> stored(const FolderKeyValueStore& store) {
    const auto bytes = store.read(kKey);
    return bytes ? UniversalWorkspaceLedger::decodeJSON(*bytes) : std::nullopt;
  }
};

}  // namespace

TEST_F(WorkspaceSync, EmptyStoresGiveAFreshLedgerAndWriteNothing) {
  const NimbrelCloudWorkspaceSync sync(NimbrelAppID::tidewatch, stores());
  EXPECT_EQ(sync.key(), kKey);
  const auto l = sync.currentLedger();
  EXPECT_EQ(l.appID, "com.nimbrel.tidewatch");
  EXPECT_NEAR(l.updatedEpochSec, nowEpochSec(), 60);
  EXPECT_TRUE(l.savedBlueprintsByID.empty() && l.highScores.empty() && l.preferences.empty());
  EXPECT_FALSE(std::filesystem::exists(root_ / "cloud"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "config"));
}

TEST_F(WorkspaceSync, LoadMergesLocalAsBaseWithCloud) {
  struct Case {
    const char* name;
    std::optional<UniversalWorkspaceLedger> local, cloud;
    std::map<std::string, std::string> expected;
    double time;
  };
  // Entries are joined by ID, so y survives in both cases that have it. For x the later ledger
  // wins, and at 100 against 100 the cloud's B does; the result carries the later time.
  const Case cases[] = {
      {"tie goes to cloud",
       ledger(100, {{"x", "A"}}),
       ledger(100, {{"x", "B"}, {"y", "C"}}),
       {{"x", "B"}, {"y", "C"}},
       100},
      {"newer local wins",
       ledger(200, {{"x", "A"}}),
       ledger(100, {{"x", "B"}, {"y", "C"}}),
       {{"x", "A"}, {"y", "C"}},
       200},
      {"cloud only", std::nullopt, ledger(50, {{"c", "C"}}), {{"c", "C"}}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the cloud-only case would still find the previous local ledger, with its time
    // of 200.
    clearStores();
    if (c.local) plant(stores().local, *c.local);
    if (c.cloud) plant(stores().cloud, *c.cloud);
    const auto l = NimbrelCloudWorkspaceSync(NimbrelAppID::tidewatch, stores()).currentLedger();
    EXPECT_EQ(l.savedBlueprintsByID, c.expected);
    EXPECT_EQ(l.updatedEpochSec, c.time);
  }
}

TEST_F(WorkspaceSync, SavedBlueprintIsStoredAsItsShareCodeInBothStores) {
  NimbrelCloudWorkspaceSync sync(NimbrelAppID::tidewatch, stores());
  const auto l = sync.saveBlueprint("pitch", pitch(3));
  ASSERT_EQ(l.savedBlueprintsByID.size(), 1u);
  EXPECT_EQ(NimbrelUGCShareCodec::decode(l.savedBlueprintsByID.at("pitch")), pitch(3));
  for (const auto& store : {stores().local, stores().cloud}) {
    const auto bytes = store.read(kKey);
    ASSERT_TRUE(bytes);
    // Matching the hash shows that both stores hold the ledger's canonical bytes, not merely an
    // equal ledger.
    EXPECT_EQ(toLowerHex(sha256(*bytes)), l.canonicalSHA256());
  }
  const auto replaced = sync.saveBlueprint("pitch", pitch(4));
  EXPECT_EQ(NimbrelUGCShareCodec::decode(replaced.savedBlueprintsByID.at("pitch")), pitch(4));

  // A blueprint that breaks a sharing rule changes nothing.
  auto blank = pitch(5);
  blank.title = "   ";
  EXPECT_EQ(sync.saveBlueprint("blank", blank), replaced);
  EXPECT_EQ(stored(stores().cloud), replaced);

  // Scores keep the maximum, not the latest: 3 after 7 leaves 7.
  sync.recordHighScore("summit", 7);
  EXPECT_EQ(sync.recordHighScore("summit", 3).highScores.at("summit"), 7);
  EXPECT_EQ(NimbrelCloudWorkspaceSync(NimbrelAppID::tidewatch, stores()).currentLedger(),
            sync.currentLedger());
}

TEST_F(WorkspaceSync, StoredTimestampAheadOfTheClockKeepsOldCodes) {
  // One year ahead, so the save's own clock time is the older one: OLD beats the new code for
  // pitch, while other has no rival and is added. The merged time stays at the future value.
  const double future = nowEpochSec() + 86400 * 365;
  plant(stores().local, ledger(future, {{"pitch", "OLD"}}));
  NimbrelCloudWorkspaceSync sync(NimbrelAppID::tidewatch, stores());
  const auto l = sync.saveBlueprint("pitch", pitch(3));
  EXPECT_EQ(l.savedBlueprintsByID.at("pitch"), "OLD");
  const auto added = sync.saveBlueprint("other", pitch(6));
  EXPECT_EQ(added.savedBlueprintsByID.size(), 2u);
  EXPECT_EQ(added.updatedEpochSec, future);
}

// An unreadable copy (a missing key, or over the size limit) is ignored on loading and replaced
// by the full merge on the next save, after being kept aside beside it.
TEST_F(WorkspaceSync, UnreadableCopyIsKeptAsideAndRepairedWithoutLoss) {
  const std::string lacksMaps = R"({"appID":"com.nimbrel.tidewatch","updatedEpochSec":100})";
  // The run of x alone fills the limit, so the text around it puts the value over.
  const std::string oversized =
      R"({"appID":")" + std::string(FolderKeyValueStore::kMaxValueBytes, 'x') + "\"}";
  for (const std::string& unreadable : {lacksMaps, oversized}) {
    SCOPED_TRACE(unreadable.size());
    clearStores();
    plant(stores().cloud, ledger(100, {{"kept", "K"}}));
    {
      // clearStores removed the folder, and ofstream does not create one. The temporary stream
      // closes at the end of its statement, so the bytes are in the file before the sync loads.
      std::filesystem::create_directories(stores().local.directory());
      std::ofstream(stores().local.directory() / kKey, std::ios::binary) << unreadable;
    }
    NimbrelCloudWorkspaceSync sync(NimbrelAppID::tidewatch, stores());
    EXPECT_EQ(sync.currentLedger(), ledger(100, {{"kept", "K"}}));
    sync.saveBlueprint("new", pitch(3));
    ASSERT_TRUE(sync.lastWriteStatus() && sync.lastWriteStatus()->ok());
    for (const auto& store : {stores().local, stores().cloud}) {
      const auto l = stored(store);
      ASSERT_TRUE(l);
      EXPECT_EQ(l->savedBlueprintsByID.count("kept"), 1u);
      EXPECT_EQ(l->savedBlueprintsByID.count("new"), 1u);
    }
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(stores().local.directory())) {
      if (e.path().filename().string().starts_with(kKey + ".unreadable-")) aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside.front(), std::ios::binary);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole oversized text.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == unreadable);
  }
}

// A save that cannot reach a store says which one and why; the other store still gets it.
TEST_F(WorkspaceSync, DirectoryAtTheValuePathMakesTheSaveReportFailure) {
  // A directory under the key's name cannot be replaced by a file, and the one inside it keeps it
  // from being empty; the last check makes sure that both survive the save.
  std::filesystem::create_directories(stores().local.directory() / kKey / "inside");
  NimbrelCloudWorkspaceSync sync(NimbrelAppID::tidewatch, stores());
  EXPECT_FALSE(sync.lastWriteStatus());
  const auto l = sync.saveBlueprint("pitch", pitch(3));
  const auto status = sync.lastWriteStatus();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok());
  EXPECT_FALSE(status->local.written);
  EXPECT_EQ(status->local.reason, "cannot replace " + kKey + ": Is a directory");
  EXPECT_TRUE(status->cloud.written);
  EXPECT_EQ(stored(stores().cloud), l);
  EXPECT_TRUE(std::filesystem::is_directory(stores().local.directory() / kKey / "inside"));
}

// Two instances (or two apps' processes) that loaded before either saved both keep their saves.
TEST_F(WorkspaceSync, SaveKeepsWhatAnotherInstanceStored) {
  NimbrelCloudWorkspaceSync first(NimbrelAppID::tidewatch, stores());
  NimbrelCloudWorkspaceSync second(NimbrelAppID::tidewatch, stores());
  first.saveBlueprint("a", pitch(3));
  // The second instance still holds the empty ledger it loaded, so its save must read the stores
  // again; writing its own copy alone would drop a.
  const auto l = second.saveBlueprint("b", pitch(4));
  EXPECT_EQ(l.savedBlueprintsByID.size(), 2u);
  EXPECT_EQ(stored(stores().local), l);
  EXPECT_EQ(stored(stores().cloud), l);

  // Ledgers of different apps live under different keys.
  NimbrelCloudWorkspaceSync other(NimbrelAppID::voltyard, stores());
  EXPECT_TRUE(other.currentLedger().savedBlueprintsByID.empty());
  EXPECT_EQ(other.currentLedger().appID, "com.nimbrel.voltyard");
}
