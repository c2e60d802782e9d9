// nimbrel-kit voice listen as scripts use it: speech made by espeak-ng at test time, one JSON
// line per phrase heard, exit status 1 with the reason for a file that cannot be heard.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Returns the exit status with stdout and stderr merged into one string. The status is -1 when the
// pipe cannot be opened or the command did not exit normally, so it never passes for success.
std::pair<int, std::string> shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, out};
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // pclose waits for the command, so the output is read to its end first; a command blocked on a
  // full pipe would otherwise never finish.
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

TEST(VoiceListenCli, SpokenQuickCommandsPrintTheirActionsAndBadFilesFail) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("nimbrel-voice-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::pair<const char*, const char*> commands[] = {{"Lock belay", "lock_belay"},
                                                          {"Drop piton anchor", "place_piton"},
                                                          {"Haul supply pack", "haul_pack"},
                                                          {"Test storm gust", "trigger_gust"}};
  for (const auto& [text, action] : commands) {
    // The first four letters name the file: Lock, Drop, Haul and Test. A new phrase needs a
    // different beginning or it overwrites an earlier recording.
    const fs::path wav = dir / (std::string(text).substr(0, 4) + ".wav");
    ASSERT_EQ(shell("espeak-ng -v en-us+klatt2 -s 175 -w '" + wav.string() + "' '" + text + "'").first, 0);
    const auto [status, out] = shell(std::string("'") + NIMBREL_KIT_BINARY + "' voice listen --wav '" +
                                     wav.string() + "' --domain cragline");
    EXPECT_EQ(status, 0) << out;
    // Searched as plain text, so this relies on compact JSON with no space after the colon.
    EXPECT_NE(out.find(std::string("\"actionID\":\"") + action + "\""), std::string::npos)
        << text << ": " << out;
    // Because stderr is merged in, a stray warning line would break this count as well as a second
    // phrase would.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  std::ofstream(dir / "text.wav") << "not audio";
  const auto [status, out] = shell(std::string("'") + NIMBREL_KIT_BINARY + "' voice listen --wav '" +
                                   (dir / "text.wav").string() + "'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("not a WAV file"), std::string::npos) << out;
  EXPECT_EQ(
      shell(std::string("'") + NIMBREL_KIT_BINARY + "' voice listen --wav x.wav --domain nowhere").first, 1);
  fs::remove_all(dir);
}

}  // namespace
