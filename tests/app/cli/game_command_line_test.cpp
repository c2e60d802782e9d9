// The game's command line as scripts use it: one real cragline3d process per call, with private
// settings folders; compact JSON on stdout, errors on stderr with exit status 1, and the game
// window only when no command is named.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell_command.h"

namespace {

namespace fs = std::filesystem;

using Result = nimbrel::testing::ShellResult;

class GameCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("cragline3d-cli-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs `cragline3d ARGS` with nothing on stdin. DISPLAY is cleared: a command must never need
  // a window.
  Result run(const std::string& args) {
    const fs::path err = home_ / "stderr";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
                                (home_ / "config").string() + "' XDG_DATA_HOME='" +
                                (home_ / "data").string() + "' NIMBREL_CLOUD_DIR='" +
                                (home_ / "cloud").string() + "' '" CRAGLINE3D_EXE "' " + args + " </dev/null";
    return nimbrel::testing::runShellCommand(command, err);
  }

  fs::path home_;
};

TEST_F(GameCommandLine, CommandsAnswerWithTheirRecordsOrAClearError) {
  const struct {
    std::string args;
    int status;
    std::string expected;  // a piece of stdout, or of stderr for a failure
  } cases[] = {
      {"simulate --steps 3 --action piton@1 --action gust@2", 0, R"("rockfallCounter":1,"simTime":)"},
      {"simulate --steps many", 1, "cragline3d simulate: --steps must be a whole number"},
      {"blueprint --action piton --action gust", 0,
       R"("parameters":{"altM":3875,"pitons":4,"windKt":48},"presetID":"stormGust")"},
      {"blueprint --action jump", 1, "cragline3d blueprint: unknown action \"jump\""},
      {"blueprint extra", 1, "usage: cragline3d blueprint [--action"},
      {"no-such-command", 1, "cragline3d: unknown command \"no-such-command\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
      EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
  }
}

TEST_F(GameCommandLine, HelpListsTheCommandsAndEachCommandShowsItsUsage) {
  const Result list = run("help");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("  cragline3d simulate --steps N"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  cragline3d blueprint [--action"), std::string::npos) << list.out;

  for (const char* args : {"simulate --help", "help simulate"}) {
    SCOPED_TRACE(args);
    const Result usage = run(args);
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("usage: cragline3d simulate --steps N", 0), 0u) << usage.out;
  }
  // Without --steps: the reason, then the same usage.
  const Result bad = run("simulate");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(
      bad.err.rfind("cragline3d simulate: --steps N is required\nusage: cragline3d simulate --steps N", 0),
      0u)
      << bad.err;
}

// The blueprint is saved as "alpine_latest" in the app's ledger, as the share sheet saves it; a
// save that misses a store fails with the store and the reason and prints no blueprint.
TEST_F(GameCommandLine, BlueprintThatMissesAStoreExitsWithTheStoreAndTheReason) {
  const fs::path local = home_ / "config" / "cragline3d" / "defaults";
  const std::string key = "com.nimbrel.workspace_crdt.com.nimbrel.tidewatch";
  fs::create_directories(local / key / "inside");
  const Result failed = run("blueprint");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.out.empty()) << failed.out;
  EXPECT_NE(failed.err.find("cragline3d blueprint: not saved to the local store (" + local.string() +
                            "): cannot replace " + key + ": Is a directory\n"),
            std::string::npos)
      << failed.err;

  fs::remove_all(local / key);
  const Result saved = run("blueprint");
  EXPECT_EQ(saved.status, 0) << saved.err;
  std::ifstream stored(local / key);
  const std::string ledger((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  EXPECT_NE(ledger.find(R"("alpine_latest":"NM3D-904BA16F-)"), std::string::npos) << ledger;
}

}  // namespace
