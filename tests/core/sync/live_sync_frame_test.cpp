/*
 * Covers the text exchanged during live sync: a blueprint's share code followed by a line feed,
 * the decoder that turns such a line back into a blueprint, and the status lines shown to the
 * user. Decoding yields an empty optional for text that isn't well-formed UTF-8 or whose code
 * doesn't check out.
 */
#include "core/sync/live_sync_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "blueprint_fixtures.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"

namespace nimbrel {
namespace {

// Lets frames be written as strings, including ones with bytes that aren't valid text.
std::optional<Nimbrel3DBlueprint> decodeText(const std::string& s) {
  return decodeLiveSyncFrame({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(LiveSyncFrame, AFrameIsTheShareCodeAndALineFeed) {
  const auto package = NimbrelUGCShareCodec::encode(testing::storeBlueprint());
  const auto frame = liveSyncFrame(package.shareCode);
  EXPECT_EQ(std::string(frame.begin(), frame.end()), package.shareCode + "\n");
  // Comparing the optional with a blueprint also fails when nothing was decoded.
  EXPECT_EQ(decodeLiveSyncFrame(frame), testing::storeBlueprint());
}

TEST(LiveSyncFrame, OnlySoundShareCodesDecode) {
  const std::string code = NimbrelUGCShareCodec::encode(testing::storeBlueprint()).shareCode;
  std::string wrongFingerprint = code;
  // Picks B where there is an A and A otherwise, so the character changes whatever the code holds.
  wrongFingerprint[5] = wrongFingerprint[5] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string frame;
    bool decodes;
  };
  // The line ending may be absent, a line feed, or a carriage return and line feed. The malformed
  // cases add bytes to a valid code: c0 af is a two-byte spelling of "/", and ed a0 80 encodes the
  // surrogate U+D800.
  const std::vector<Case> cases = {
      {"bare code", code, true},
      {"code with a line feed", code + "\n", true},
      {"code with a carriage return and line feed", code + "\r\n", true},
      {"wrong fingerprint", wrongFingerprint + "\n", false},
      {"empty line", "\n", false},
      {"not UTF-8", code + "\xff\n", false},
      {"an overlong encoding of a character", code + "\xc0\xaf", false},
      {"a surrogate", code + "\xed\xa0\x80", false},
      {"plain text", "hello\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeText(c.frame).has_value(), c.decodes) << c.name;
}

TEST(LiveSyncFrame, Utf8CheckAcceptsEveryWellFormedSequence) {
  // Contains characters of one, two, three and four bytes, so every sequence length is accepted at
  // least once.
  EXPECT_TRUE(isWellFormedUtf8("Alpine Pitch 3840m · 3 Pitons \xf0\x9f\xa7\x97 \xe2\x9b\xb0"));
  EXPECT_TRUE(isWellFormedUtf8(""));
  EXPECT_FALSE(isWellFormedUtf8("\xe2\x9b"));          // cut short
  EXPECT_FALSE(isWellFormedUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isWellFormedUtf8("\x80"));              // a continuation byte alone
}

TEST(LiveSyncStatus, StatusLinesReadAsTheUserSeesThem) {
  EXPECT_EQ(LiveSyncStatus::kIdle, "Local Sync Idle");
  EXPECT_EQ(LiveSyncStatus::hostStarting("Den"), "Starting Bonjour Host (Den)...");
  EXPECT_EQ(LiveSyncStatus::hosting("Den"), "Hosting Live Sync (Den)");
  EXPECT_EQ(LiveSyncStatus::unavailable("Daemon not running"), "Bonjour unavailable: Daemon not running");
  EXPECT_EQ(LiveSyncStatus::hostStopped("gone"), "Host stopped: gone");
  EXPECT_EQ(LiveSyncStatus::synced("T"), "Synced live: T");
  // Zero devices found reads as still scanning rather than as a count.
  EXPECT_EQ(LiveSyncStatus::found(0), "Scanning Wi-Fi for Nimbrel Mac/iPad...");
  EXPECT_EQ(LiveSyncStatus::found(2), "Found 2 Nimbrel device(s)");
  EXPECT_EQ(LiveSyncStatus::broadcasted(161, 0), "Broadcasted 161 B to 0 peer(s)");
  EXPECT_EQ(LiveSyncStatus::kScanningStarted, "Scanning local Wi-Fi...");
}

}  // namespace
}  // namespace nimbrel
