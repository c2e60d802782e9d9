/*
 * Checks two digests and a Base64 codec against known answers, so a slip in rounds, constants or
 * alphabet shows up as a wrong literal. The Base64 cases run both ways through a shared
 * byte-vector helper, then repeat unpadded in the URL alphabet. A last group feeds the decoder
 * malformed text and expects an empty result instead of a best guess.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/base64.h"
#include "core/util/fnv1a.h"
#include "core/util/sha256.h"

namespace nimbrel {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Sha256, MatchesPublishedVectors) {
  EXPECT_EQ(toLowerHex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toLowerHex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1000000, 'a');
  EXPECT_EQ(toLowerHex(sha256(million)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Fnv1a, MatchesPublishedVectorsAndChains) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // The hash of "foo" is passed in as the starting state, so hashing in pieces must equal hashing
  // the joined text.
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
  EXPECT_EQ(fnv1a64("0A1B2C3D|Summit"), 0xc1424009e6c727a8ULL);
  // Stops the build if the hash can no longer be evaluated at compile time.
  static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cULL);
}

TEST(Base64, EncodesRfc4648VectorsInBothAlphabets) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : vectors) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), coded);
    EXPECT_EQ(base64Decode(coded), bytesOf(plain));
    std::string unpadded = coded;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(base64Encode(bytesOf(plain), Base64Alphabet::urlSafe, false), unpadded);
    EXPECT_EQ(base64Decode(unpadded, Base64Alphabet::urlSafe), bytesOf(plain));
  }
  // These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the alphabets
  // differ.
  const std::vector<std::uint8_t> high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64Encode(high), "+/+/");
  EXPECT_EQ(base64Encode(high, Base64Alphabet::urlSafe), "-_-_");
  EXPECT_EQ(base64Decode("-_-_", Base64Alphabet::urlSafe), high);
}

TEST(Base64, DecodingIsStrict) {
  // Wrong padding, whitespace, stray '=', non-zero tail bits, impossible lengths, other alphabet.
  for (const char* bad :
       {"Zg=", "Zg===", "Z===", "Zm9v\n", " Zm9v", "Zm=9", "Zh==", "Zm9=", "A", "-_-_", "Zm9vY"}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
  // Padding may be left out whole, but "Zg=" above, with half of it, is refused.
  EXPECT_EQ(base64Decode("Zg"), bytesOf("f"));
  EXPECT_FALSE(base64Decode("+/+/", Base64Alphabet::urlSafe));
}

}  // namespace
}  // namespace nimbrel
