// The command line as scripts use it: one real nimbrel-kit process per call, compact JSON on
// stdout, errors on stderr with exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

class NimbrelKitCli : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("nimbrel-kit-cli-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs `nimbrel-kit ARGS` with `input` on stdin and private settings folders; stderr is
  // appended to the captured output after a "STDERR:" marker.
  Result run(const std::string& args, const std::string& input = "") {
    const fs::path in = home_ / "stdin";
    const fs::path err = home_ / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "env XDG_CONFIG_HOME='" + (home_ / "config").string() + "' XDG_DATA_HOME='" +
                                (home_ / "data").string() + "' NIMBREL_CLOUD_DIR='" +
                                (home_ / "cloud").string() +
                                "' NIMBREL_HUB_URL= NIMBREL_RELAY_URL= '" NIMBREL_KIT_BINARY "' " + args +
                                " <'" + in.string() + "' 2>'" + err.string() + "'";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream errIn(err);
    const std::string errText((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    if (!errText.empty()) r.out += "STDERR:" + errText;
    return r;
  }

  fs::path home_;
};

const std::string kStoreBlueprint =
    R"({"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"})";

TEST_F(NimbrelKitCli, CommandsAnswerWithTheirRecordsOrAClearError) {
  const struct {
    std::string args;
    std::string input;
    int status;
    std::string expected;  // a piece of the output
  } cases[] = {
      {"packet encode --mode stormRescueCoop2P --slot 2 --tick 5 --pos 1,2,3 --yaw 0.5 --pitch 0 --vel 1,2 "
       "--flags 3 --score 100 --time 1000",
       "", 0,
       "4d4e0302050000000000803f00000040000040400000003f000000000000803f000000400300000064000000e8030000\n"},
      {"packet decode "
       "4d4e0302050000000000803f00000040000040400000003f000000000000803f000000400300000064000000e8030000",
       "", 0,
       R"("playerSlot":2,"posX":1.0,"posY":2.0,"posZ":3.0,"scoreValue":100,"tick":5,"timestampMs":1000)"},
      {"packet decode 4e4d", "", 1, "STDERR:nimbrel-kit packet: not a state packet"},
      {"packet encode --slot 300 --tick 1", "", 1, "STDERR:"},
      {"bot --slot 2 --anchor 0.8,2.0,0.8 --time 1.0 --score 100", "", 0, R"("tick":20,"timestampMs":1000)"},
      {"simulate --steps 3 --action piton@1 --action gust@2", "", 0, R"("rockfallCounter":1,"simTime":)"},
      {"simulate --steps many", "", 1, "STDERR:"},
      {"hash --seed 0A1B2C3D --salt Summit", "", 0, "c1424009e6c727a8"},
      {"seed --date 2025-01-31T23:30:00-05:00", "", 0, R"("seedID":"2025-02-01")"},
      {"voice parse --domain cragline \"Drop piton anchor\"", "", 0, R"("actionID":"place_piton")"},
      {"blueprint encode", kStoreBlueprint, 0, R"("sha256Prefix":"904BA16F")"},
      {"blueprint decode NM3D-00000000-AAAA", "", 1, "STDERR:invalid or incomplete share code"},
      {"room invite --prefix Tid", kStoreBlueprint, 0, R"("roomCode":"TID-)"},
      {"companion --app Crag --bundle com.x --scale 0.1", "", 0, "PRODUCT_BUNDLE_IDENTIFIER: com.x.tv"},
      {"lzfse decode", "not a stream", 1, "STDERR:"},
      {"replay decode", "bvx$", 1, "STDERR:"},
      {"foley render --cue nope --space outdoorOpen --out x.wav", "", 1, "STDERR:"},
      {"expedition blueprint --action piton --action gust", "", 0,
       R"("parameters":{"altM":3875,"pitons":4,"windKt":48},"presetID":"stormGust")"},
      {"expedition blueprint --action jump", "", 1, "STDERR:"},
      {"no-such-command", "", 1, "STDERR:nimbrel-kit: unknown command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

TEST_F(NimbrelKitCli, ShareCodeRoundTripsThroughEncodeAndDecode) {
  const Result encoded = run("blueprint encode", kStoreBlueprint);
  ASSERT_EQ(encoded.status, 0) << encoded.out;
  const auto start = encoded.out.find("\"shareCode\":\"") + 13;
  const std::string code = encoded.out.substr(start, encoded.out.find('"', start) - start);
  const Result decoded = run("blueprint decode " + code);
  ASSERT_EQ(decoded.status, 0) << decoded.out;
  EXPECT_EQ(decoded.out, kStoreBlueprint + "\n");
}

TEST_F(NimbrelKitCli, LzfseRoundTripsBinaryData) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += static_cast<char>((i * 7919) % 251);
  std::ofstream(home_ / "data.bin", std::ios::binary) << data;
  const Result r =
      run("lzfse encode < '" + (home_ / "data.bin").string() + "' | '" NIMBREL_KIT_BINARY "' lzfse decode #");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, data);
}

TEST_F(NimbrelKitCli, LedgerAndProfileLiveInTheRealStores) {
  ASSERT_EQ(run("ledger save --app com.nimbrel.tidewatch --id alpine_latest", kStoreBlueprint).status, 0);
  const Result shown = run("ledger show --app com.nimbrel.tidewatch");
  EXPECT_NE(shown.out.find(R"("alpine_latest":"NM3D-904BA16F-)"), std::string::npos) << shown.out;
  EXPECT_TRUE(fs::exists(home_ / "cloud"));

  ASSERT_EQ(run("profile record-voice --app com.nimbrel.tidewatch").status, 0);
  const Result profile = run("profile show");
  EXPECT_NE(profile.out.find("used_handsfree_voice"), std::string::npos) << profile.out;
  EXPECT_EQ(run("profile record-voice --app com.example.unknown").status, 1);
}

// ---- Saves to the local and shared stores: failures and unreadable records ----

const std::string kLedgerKey = "com.nimbrel.workspace_crdt.com.nimbrel.tidewatch";
const std::string kProfileKey = "com.nimbrel.studio_portfolio_graph_crdt_v2";

// A command whose record did not reach a store exits 1, names the store and the reason, and does
// not print the record as if it were saved; the same command succeeds once the store is usable.
TEST_F(NimbrelKitCli, SaveThatMissesAStoreExitsWithTheStoreAndTheReason) {
  const fs::path local = home_ / "config" / "cragline3d" / "defaults";
  const fs::path cloud = home_ / "cloud";
  const struct {
    std::string args;
    std::string input;
    fs::path folder;
    std::string key;
    std::string store;
  } cases[] = {
      {"ledger save --app com.nimbrel.tidewatch --id a", kStoreBlueprint, local, kLedgerKey, "local store"},
      {"expedition blueprint", "", local, kLedgerKey, "local store"},
      {"profile record-voice --app com.nimbrel.tidewatch", "", cloud, kProfileKey, "shared store"},
      {"profile record-visit --app com.nimbrel.tidewatch", "", cloud, kProfileKey, "shared store"},
      {"profile record-share --app com.nimbrel.tidewatch", "", local, kProfileKey, "local store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(c.folder / c.key);  // a record saved by an earlier case
    fs::create_directories(c.folder / c.key / "inside");
    const Result failed = run(c.args, c.input);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.find("STDERR:"), 0u) << "nothing on stdout: " << failed.out;
    const std::string command = c.args.substr(0, c.args.find(" --"));
    EXPECT_NE(failed.out.find("nimbrel-kit " + command + ": not saved to the " + c.store + " (" +
                              c.folder.string() + "): cannot replace " + c.key + ": Is a directory\n"),
              std::string::npos)
        << failed.out;
    fs::remove_all(c.folder / c.key);
    const Result saved = run(c.args, c.input);
    EXPECT_EQ(saved.status, 0) << saved.out;
    EXPECT_TRUE(fs::is_regular_file(c.folder / c.key));
  }
}

// A stored profile this version cannot read is replaced by the next save, but kept beside it.
TEST_F(NimbrelKitCli, UnreadableStoredProfileIsKeptAsideBeforeItIsReplaced) {
  const std::string foreign =
      R"({"bestMetrics":{},"milestones":[],"schemaVersion":3,"sharedBlueprintCount":"many",)"
      R"("unlockedRewardIDs":[],"updatedEpochSec":1,"visitedApps":["x"],"voiceCommandsExecuted":7})";
  fs::create_directories(home_ / "cloud");
  std::ofstream(home_ / "cloud" / kProfileKey, std::ios::binary) << foreign;
  const Result r = run("profile record-visit --app com.nimbrel.tidewatch");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(home_ / "cloud")) {
    if (e.path().filename().string().starts_with(kProfileKey + ".unreadable-")) aside.push_back(e.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream kept(aside.front(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), foreign);
  EXPECT_NE(r.out.find("STDERR:nimbrel: the shared store's copy of " + kProfileKey +
                       " could not be read; kept it as " + aside.front().string() + " and replaced it\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(run("profile show").out.find("com.nimbrel.tidewatch"), std::string::npos);
}

}  // namespace
