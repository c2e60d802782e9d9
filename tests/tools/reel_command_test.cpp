// nimbrel-kit reel as a script runs it: the receipt as JSON on stdout and the file it names, a
// snapshot read from an image file, a clear error for each bad argument, no progress lines when
// stderr is not a terminal, and Ctrl+C stopping the render without leaving a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell_command.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, which the program under test receives as TMPDIR.
// Whatever the program writes by default lands there, so files() can tell whether a run left
// something behind, and TearDown() removes it all.
class ReelCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-reel-cli-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable string; folder_ is set
    // only once the folder exists.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  using Result = nimbrel::testing::ShellResult;

  // Runs `nimbrel-kit reel ARGS` with TMPDIR pointing at the test's folder.
  Result run(const std::string& args) {
    // The arguments pass through a shell, so callers quote paths themselves. Standard input is
    // /dev/null so that a run cannot wait on the terminal.
    return nimbrel::testing::runShellCommand(
        "env TMPDIR='" + folder_.string() + "' '" NIMBREL_KIT_BINARY "' reel " + args + " </dev/null",
        folder_ / "stderr.txt");
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path folder_;
};

TEST_F(ReelCommand, PrintsTheReceiptOfTheFileItWrote) {
  const Result r = run("--size 96x160 --fps 30 --frames 6");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress lines when stderr is not a terminal";
  // parse() throws on extra text around the JSON, so this line also proves that stdout holds the
  // receipt and nothing else.
  const auto receipt = nlohmann::json::parse(r.out);
  const fs::path path = receipt.at("path").get<std::string>();
  EXPECT_EQ(path.parent_path(), folder_);
  // rfind with position 0 looks for a match at the start only, which makes it a prefix test.
  EXPECT_EQ(path.filename().string().rfind("Nimbrel_Reel_", 0), 0u);
  EXPECT_EQ(receipt.at("fileURL"), "file://" + path.string());
  EXPECT_EQ(receipt.at("width"), 96);
  EXPECT_EQ(receipt.at("height"), 160);
  EXPECT_EQ(receipt.at("fps"), 30);
  EXPECT_EQ(receipt.at("frameCount"), 6);
  // 6 frames at 30 fps last 6 / 30 = 0.2 seconds. The exact comparison holds because that division
  // rounds to the same double as the literal.
  EXPECT_EQ(receipt.at("durationSeconds"), 0.2);
  EXPECT_EQ(receipt.at("codecName"), "HEVC");
  EXPECT_EQ(receipt.at("fileSizeBytes").get<std::int64_t>(), static_cast<std::int64_t>(fs::file_size(path)));
  EXPECT_EQ(receipt.at("receiptLine").get<std::string>().rfind("96x160 \u00B7 30 fps HEVC \u00B7 ", 0), 0u);
}

TEST_F(ReelCommand, PansOverASnapshotReadFromAnImageFile) {
  // A 4 x 2 binary PPM: an image format Qt reads without plugins.
  const fs::path image = folder_ / "snapshot.ppm";
  // The header gives width 4, height 2 and maximum 255, followed by 4 * 2 * 3 = 24 bytes of grey.
  // The stream is a temporary, so the file is closed before the command reads it.
  std::ofstream(image, std::ios::binary) << "P6 4 2 255\n" << std::string(4 * 2 * 3, '\x80');
  const Result r = run("--snapshot '" + image.string() + "' --size 64x64 --frames 2 --out '" +
                       (folder_ / "reel.mp4").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(folder_ / "reel.mp4"));

  std::ofstream(folder_ / "broken.png") << "not an image";
  const Result bad = run("--snapshot '" + (folder_ / "broken.png").string() + "' --size 64x64 --frames 2");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot read the snapshot"), std::string::npos) << bad.err;
}

TEST_F(ReelCommand, BadArgumentsExitWithTheReason) {
  // The messages are matched as substrings of stderr. The first four cases hold well-formed
  // numbers outside the allowed range, while "big" and "sixty" fail as text; "--frame" shows that
  // a shortened option name is refused.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--fps 0", "Invalid reel argument: fps must be from 1 to 2147483647 (got 0)."},
      {"--frames -1", "Invalid reel argument: frameCount must not be negative (got -1)."},
      {"--size 0x1920", "Invalid reel argument: width must be positive (got 0)."},
      {"--size 1080x-4", "Invalid reel argument: height must be positive (got -4)."},
      {"--size big", "--size must be WIDTHxHEIGHT"},
      {"--fps sixty", "--fps must be a whole number"},
      {"--frame 9", "unknown option --frame"},
      {"--out", "needs a value"},
      {"--size 64x64 --frames 2 --out '" + folder_.string() + "/missing/reel.mp4'",
       "Could not initialize hardware video writer."},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Checked once after the loop, so a file left by any of the cases fails the test.
  EXPECT_TRUE(files().empty());
}

TEST_F(ReelCommand, InterruptStopsTheRenderWithoutAFile) {
  // Forked directly rather than run through the shell helper, because the signal must reach the
  // program itself: exec keeps the process id that fork returned.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TMPDIR", folder_.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(NIMBREL_KIT_BINARY, NIMBREL_KIT_BINARY, "reel", "--size", "320x568", "--frames", "100000",
            nullptr);
    // Reached only when exec fails. Without it the child would carry on as a second copy of the
    // test; _Exit also skips the exit handlers inherited from the parent.
    std::_Exit(127);
  }
  // Wait until the render has begun writing its file, then interrupt it.
  for (int i = 0; i < 600 && files().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait gives up after 600 * 10 ms, about 6 seconds. This is an EXPECT so that a failure
  // still goes on to interrupt and reap the child.
  EXPECT_FALSE(files().empty()) << "the render writes into the folder while it runs";
  ::kill(child, SIGINT);
  // Waiting for the child to end comes before the folder is listed, since its cleanup may still be
  // running when kill returns.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is the shell convention of 128 plus the signal number, SIGINT being 2. The program has to
  // exit by itself with that status; death by the signal would fail the WIFEXITED check.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(files().empty()) << "no partial file is left";
}

}  // namespace
