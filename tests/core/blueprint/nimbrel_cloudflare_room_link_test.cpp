/*
 * Checks that a room invite is computed from a name and a blueprint, so devices holding the same
 * blueprint arrive at the same room. The name gives three letters, and a hash of the blueprint's
 * fingerprint and title gives three more characters. Together they form the room code, which is
 * appended to the hub and relay base URLs. Those URLs depend on environment variables, which are
 * shared by the whole process, so tests that look at them set or clear both variables before they
 * ask for an invite.
 */
#include "core/blueprint/nimbrel_cloudflare_room_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "blueprint_fixtures.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/endpoints.h"
#include "core/util/fnv1a.h"

namespace nimbrel {
namespace {

namespace room = NimbrelCloudflareRoomLink;
using testing::storeBlueprint;

// Sets (or, with nullptr, clears) an environment variable for one scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object. The tests pass string
  // literals.
  const char* name_;
  // Empty means that the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> saved_;
};

TEST(RoomLink, PrefixIsThreeCapitalLetters) {
  // Characters that give no letter A to Z are dropped, the rest is cut to three, and S fills the
  // gaps: "3D" leaves D and becomes DSS. The letter ß counts as SS, so "ßa" becomes SSA. The last
  // input is split because \xff followed by b would be read as one longer escape.
  const std::pair<const char*, const char*> cases[] = {
      {"Tid", "TID"},
      {"3D", "DSS"},
      {"", "SSS"},
      {"ab-c", "ABC"},
      {"x9", "XSS"},
      {"Cragline", "CRA"},
      {"straße", "STR"},
      {"éte", "TES"},
      {"ßa", "SSA"},
      {"日本語", "SSS"},
      {"a\xff"
       "b",
       "ABS"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(room::roomPrefix(in), out) << in;
}

TEST(RoomLink, SuffixTakesFiveBitsAtATimeFromTheHash) {
  EXPECT_EQ(fnv1a64("0A1B2C3D|Summit"), 0xc1424009e6c727a8ULL);
  EXPECT_EQ(room::roomSuffix(0xc1424009e6c727a8ULL), "J7K");
  EXPECT_EQ(room::roomSuffix(0), "AAA");
  EXPECT_EQ(room::roomSuffix(31 + 30 * 32 + 29 * 1024), "987");
  // Multiplying by a large odd number, with wraparound, spreads the small counters over all the
  // bits.
  for (std::uint64_t h = 0; h < 32768; h += 97) {
    EXPECT_EQ(room::roomSuffix(h * 0x9E3779B97F4A7C15ULL).find_first_of("IO01"), std::string::npos);
  }
}

TEST(RoomLink, InviteIsDerivedFromFingerprintAndTitle) {
  // Both variables are cleared so that the built-in endpoints apply, whatever the machine running
  // the test has set.
  const ScopedEnv hub("NIMBREL_HUB_URL", nullptr);
  const ScopedEnv relay("NIMBREL_RELAY_URL", nullptr);
  const auto b = storeBlueprint();
  const auto invite = room::makeInvite("Tid", b);
  const auto fingerprint = NimbrelUGCShareCodec::encode(b).sha256Prefix;
  const std::string expectedCode = "TID-" + room::roomSuffix(fnv1a64(fingerprint + "|" + b.title));
  EXPECT_EQ(invite.roomCode, expectedCode);
  EXPECT_EQ(invite.previewURL, hubBaseUrl() + "/room/" + expectedCode);
  EXPECT_EQ(invite.relayWebSocketURL, relayBaseUrl() + "/room/" + expectedCode);
  EXPECT_TRUE(invite.previewURL.starts_with("https://"));
  EXPECT_TRUE(invite.relayWebSocketURL.starts_with("wss://"));
  // Just the first three letters of the name matter, so "tidewatch" leads to the same invite as
  // "Tid".
  EXPECT_EQ(room::makeInvite("tidewatch", b), invite);
  EXPECT_EQ(invite.roomCode, "TID-SCN") << "pinned: the same blueprint must keep its room on every device";

  std::set<std::string> suffixes;
  for (int i = 0; i < 40; ++i) {
    auto retitled = b;
    retitled.title = "Pitch " + std::to_string(i);
    suffixes.insert(room::makeInvite("Tid", retitled).roomCode);
  }
  // The prefix is constant, so the set counts distinct suffixes. Three characters allow 32768 of
  // them, and up to two collisions in 40 are tolerated.
  EXPECT_GE(suffixes.size(), 38u);
}

TEST(RoomLink, UrlsFollowTheConfiguredEndpoints) {
  // The trailing slash must not be doubled in the result; the relay URL covers the form without
  // one.
  const ScopedEnv hub("NIMBREL_HUB_URL", "http://127.0.0.1:8123/");
  const ScopedEnv relay("NIMBREL_RELAY_URL", "ws://127.0.0.1:8124");
  const auto invite = room::makeInvite("éé", storeBlueprint());
  EXPECT_TRUE(invite.roomCode.starts_with("SSS-"));
  EXPECT_EQ(invite.previewURL, "http://127.0.0.1:8123/room/" + invite.roomCode);
  EXPECT_EQ(invite.relayWebSocketURL, "ws://127.0.0.1:8124/room/" + invite.roomCode);
}

}  // namespace
}  // namespace nimbrel
