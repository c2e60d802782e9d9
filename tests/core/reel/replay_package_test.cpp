/*
 * Exercises the replay package in both directions: encoding writes a package as compact JSON,
 * compresses it with LZFSE and refuses results of 50,000 bytes or more, while decoding inflates
 * the stream and reads the JSON back into keyframes. Failure in either direction is an empty
 * optional, so the tests check has_value before they dereference. Many decoding tests compress
 * handwritten JSON directly, which lets them present text the encoder would not write. The last
 * test measures how much memory a decode takes against the size of the inflated text.
 */
#include "core/reel/replay_package.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "allocation_counter.h"
#include "core/lzfse/lzfse.h"
#include "core/util/canonical_json.h"

namespace nimbrel {
namespace {

using NimbrelDailyChallengeSeed::decodeReplay;
using NimbrelDailyChallengeSeed::encodeReplayUnder50KB;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Skips the package encoder and its checks, so malformed JSON can still arrive inside a valid
// LZFSE stream.
Bytes compressed(std::string_view json) {
  return lzfseEncode(bytesOf(json));
}

// The floats are picked for their edges: negative zero, 0.1, which has no exact binary form, 1e-7,
// and the largest and smallest positive values a float can hold.
DeterministicReplayPackage samplePackage() {
  return {
      "com.nimbrel.tidewatch",
      "2026-12-16",
      1797400002,
      {{0.0f, "place_piton", -4.0842f, 0.36106f},
       {0.1f, "lock_belay", 3840.5f, -0.0f},
       {1e-7f, "haul_pack", std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}}};
}

TEST(ReplayPackage, RoundTripsEveryFieldBitForBit) {
  const auto package = samplePackage();
  const auto bytes = encodeReplayUnder50KB(package);
  ASSERT_TRUE(bytes.has_value());
  // LZFSE blocks open with "bvx" and a fourth byte that depends on the kind of block, so only
  // three bytes are compared.
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 3), "bvx");
  const auto back = decodeReplay(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, package);
}

TEST(ReplayPackage, IsCompactJsonWithTheFourKeysInsideTheStream) {
  const auto bytes = encodeReplayUnder50KB(samplePackage());
  ASSERT_TRUE(bytes.has_value());
  // The second argument caps the inflated size, here at 1 MiB, far more than three keyframes need.
  const auto json = lzfseDecode(*bytes, 1 << 20);
  ASSERT_TRUE(json.has_value());
  const std::string text(json->begin(), json->end());
  // None of the sample's strings contains a blank, so any whitespace found would come from the
  // JSON layout.
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << text;
  const auto parsed = nlohmann::json::parse(text);
  for (const char* key : {"appID", "dailySeedID", "createdEpochSec", "keyframes"})
    EXPECT_TRUE(parsed.contains(key));
  // The float must be written by its own shortest form. Widened to a double first, it would read
  // 0.10000000149011612.
  EXPECT_EQ(parsed["keyframes"][1]["tSec"].dump(), "0.1");
  EXPECT_EQ(parsed["keyframes"][0]["actionTag"], "place_piton");
  // Written without building a document, yet byte for byte what the canonical writer gives for
  // the package as one (-0 and the float extremes included).
  const auto package = samplePackage();
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& k : package.keyframes) {
    // The floats go through jsonNumberFromFloat for the same reason; putting them in directly
    // would widen them and change the digits.
    frames.push_back({{"tSec", jsonNumberFromFloat(k.tSec)},
                      {"actionTag", k.actionTag},
                      {"valueA", jsonNumberFromFloat(k.valueA)},
                      {"valueB", jsonNumberFromFloat(k.valueB)}});
  }
  const nlohmann::json document = {{"appID", package.appID},
                                   {"dailySeedID", package.dailySeedID},
                                   {"createdEpochSec", package.createdEpochSec},
                                   {"keyframes", frames}};
  EXPECT_EQ(text, writeCanonicalJson(document));
}

TEST(ReplayPackage, DecodesPackagesFromAnotherEncoder) {
  for (const char* name : {"replay_small", "replay_medium", "replay_large"}) {
    SCOPED_TRACE(name);
    // If the file can't be opened the stream is empty, decodeReplay returns nothing and the
    // assertion below fails under the name of the sample.
    std::ifstream in(std::filesystem::path(NIMBREL_LZFSE_VECTOR_DIR) / (std::string(name) + ".lzfse"),
                     std::ios::binary);
    const Bytes stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto package = decodeReplay(stream);
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->appID, "com.nimbrel.tidewatch");
    EXPECT_FALSE(package->keyframes.empty());
  }
}

// A package whose compressed size lands exactly on `target`: random keyframes bring it close,
// then an incompressible action tag of the right length closes the gap.
std::optional<DeterministicReplayPackage> packageCompressingTo(std::size_t target) {
  // The constant seed makes the search take the same path on each run with the same standard
  // library.
  std::mt19937 rng(11);
  // Random picks from 63 characters carry just under 6 bits each, so an added character lengthens
  // the compressed stream by less than a byte on average. That fine step is what makes an exact
  // size reachable.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  auto randomText = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  std::uniform_real_distribution<float> value(-5.0f, 5.0f);
  DeterministicReplayPackage base{"com.nimbrel.tidewatch", "2026-12-16", 1797400002, {}};
  for (int i = 0; i < 4000; ++i)
    base.keyframes.push_back({i * 0.0657f, randomText(6), value(rng), value(rng)});
  // Measures through the JSON writer and the compressor, because encodeReplayUnder50KB returns
  // nothing at 50,000 bytes and so can't report that size. The dereference relies on finite floats
  // and ASCII tags.
  auto size = [](const DeterministicReplayPackage& p) { return compressed(*replayPackageJson(p)).size(); };
  // Smallest prefix of keyframes that reaches the target less about a thousand bytes.
  std::size_t lo = 0, hi = base.keyframes.size();
  // Binary search over the number of keyframes. For a target of 50,000 it settles on the smallest
  // count that compresses to at least 49,000 bytes, taking the size to grow with the count.
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    DeterministicReplayPackage p = base;
    p.keyframes.resize(mid);
    (size(p) + 1000 < target ? lo : hi) = mid + (size(p) + 1000 < target ? 1 : 0);
  }
  base.keyframes.resize(lo);
  // The sizes one tail produces may step over the target, so up to eight different random tails
  // are tried.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tail = randomText(4000);
    // Works on a copy, so each trial length starts from the same base package.
    auto withTail = [&](std::size_t n) {
      DeterministicReplayPackage p = base;
      p.keyframes.push_back({1.0f, tail.substr(0, n), 0.0f, 0.0f});
      return p;
    };
    // Finds the shortest tail that reaches the target, or the full 4,000 characters if none does.
    std::size_t a = 0, b = tail.size();
    while (a < b) {
      const std::size_t mid = (a + b) / 2;
      if (size(withTail(mid)) < target) {
        a = mid + 1;
      } else {
        b = mid;
      }
    }
    // Compressed size doesn't have to rise evenly with length, so the search result is only a
    // starting point and the lengths from 24 below to 23 above it are tried one by one. The
    // conditional keeps the unsigned subtraction from wrapping when a is 24 or less.
    for (std::size_t n = a > 24 ? a - 24 : 0; n < a + 24 && n <= tail.size(); ++n) {
      auto p = withTail(n);
      if (size(p) == target) return p;
    }
  }
  return std::nullopt;
}

// The limit is decimal and exclusive: 49,999 bytes are kept and 50,000 refused, well below 50 x
// 1024 = 51,200.
TEST(ReplayPackage, RefusesFiftyThousandBytesAndKeepsFortyNineThousandNineHundredNinetyNine) {
  const auto under = packageCompressingTo(49999);
  ASSERT_TRUE(under.has_value());
  const auto kept = encodeReplayUnder50KB(*under);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->size(), 49999u);
  EXPECT_EQ(decodeReplay(*kept), under);

  const auto at = packageCompressingTo(50000);
  ASSERT_TRUE(at.has_value());
  EXPECT_FALSE(encodeReplayUnder50KB(*at).has_value());
}

// JSON has no notation for NaN or infinity, and the byte 0xff occurs nowhere in valid UTF-8. The
// three bad values sit in different fields and different keyframes, so checking only the first
// keyframe would not be enough.
TEST(ReplayPackage, EncodingRefusesValuesJsonCannotCarry) {
  auto nan = samplePackage();
  nan.keyframes[0].valueA = std::nanf("");
  auto inf = samplePackage();
  inf.keyframes[2].tSec = std::numeric_limits<float>::infinity();
  auto badText = samplePackage();
  badText.keyframes[1].actionTag = "lock\xff";
  for (const auto& p : {nan, inf, badText}) EXPECT_FALSE(encodeReplayUnder50KB(p).has_value());
}

TEST(ReplayPackage, DecodingReturnsNothingForAnythingButAValidPackage) {
  const std::string frame = R"({"tSec":1,"actionTag":"x","valueA":2,"valueB":3})";
  auto pkg = [&](const std::string& fields) { return "{" + fields + "}"; };
  // Holds all members except the keyframes, so the cases append their list with a leading comma.
  const std::string head = R"("appID":"a","dailySeedID":"d","createdEpochSec":5)";
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The cases with a missing or mistyped member leave the rest valid, so the refusal can only come
  // from that member. The numeric ones sit just past a type's range: 1e39 fits a double but
  // exceeds the float maximum of about 3.4e38, and 18446744073709551615 fits only an unsigned
  // 64-bit integer.
  const std::vector<Case> cases = {
      {"empty input", {}},
      {"plain JSON, not LZFSE", bytesOf(pkg(head + R"(,"keyframes":[])"))},
      {"truncated stream",
       [&] {
         auto b = compressed(pkg(head + R"(,"keyframes":[])"));
         // An LZFSE stream ends in a four-byte marker, so dropping five bytes removes the marker
         // and also cuts into the block before it.
         b.resize(b.size() - 5);
         return b;
       }()},
      {"no keyframes", compressed(pkg(head))},
      {"no appID", compressed(pkg(R"("dailySeedID":"d","createdEpochSec":5,"keyframes":[])"))},
      {"no dailySeedID", compressed(pkg(R"("appID":"a","createdEpochSec":5,"keyframes":[])"))},
      {"no createdEpochSec", compressed(pkg(R"("appID":"a","dailySeedID":"d","keyframes":[])"))},
      {"keyframe without valueB",
       compressed(pkg(head + R"(,"keyframes":[{"tSec":1,"actionTag":"x","valueA":2}])"))},
      {"appID not text",
       compressed(pkg(R"("appID":7,"dailySeedID":"d","createdEpochSec":5,"keyframes":[])"))},
      {"keyframes not a list", compressed(pkg(head + R"(,"keyframes":{})"))},
      {"keyframe not an object", compressed(pkg(head + R"(,"keyframes":[1])"))},
      {"keyframe text, not an object", compressed(pkg(head + R"(,"keyframes":["x"])"))},
      {"actionTag not text",
       compressed(pkg(head + R"(,"keyframes":[{"tSec":1,"actionTag":5,"valueA":2,"valueB":3}])"))},
      {"valueA an object",
       compressed(pkg(head + R"(,"keyframes":[{"tSec":1,"actionTag":"x","valueA":{},"valueB":3}])"))},
      {"creation time as text",
       compressed(pkg(R"("appID":"a","dailySeedID":"d","createdEpochSec":"5","keyframes":[])"))},
      {"text after the package", compressed(pkg(head + R"(,"keyframes":[])") + "{}")},
      {"float beyond 32 bits",
       compressed(pkg(head + R"(,"keyframes":[{"tSec":1e39,"actionTag":"x","valueA":2,"valueB":3}])"))},
      {"fractional creation time",
       compressed(pkg(R"("appID":"a","dailySeedID":"d","createdEpochSec":5.5,"keyframes":[])"))},
      {"creation time beyond 64 bits",
       compressed(
           pkg(R"("appID":"a","dailySeedID":"d","createdEpochSec":18446744073709551615,"keyframes":[])"))},
      {"root not an object", compressed("[" + frame + "]")},
      {"not JSON", compressed("appID=a")},
      {"deep nesting", compressed(std::string(100000, '['))},
      {"decompresses beyond the limit", compressed(std::string(kReplayJsonByteLimit + 1, ' '))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodeReplay(c.bytes).has_value());
  }
  // The same text with everything present decodes: extra members of any shape are skipped, a
  // whole-number float names a second, and a member given twice counts with its last value.
  const auto ok = decodeReplay(compressed(pkg(
      R"("appID":"a","dailySeedID":"d","createdEpochSec":5.0,"extra":{"k":[1,{"n":null}]},"keyframes":[)" +
      std::string(R"({"tSec":1,"more":[[true]],"actionTag":"x","valueA":2,"valueB":3,"valueB":4})") + "]")));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->createdEpochSec, 5);
  // Has to be an assertion, since the next line indexes the first keyframe.
  ASSERT_EQ(ok->keyframes.size(), 1u);
  EXPECT_EQ(ok->keyframes[0], (ReplayKeyframe{1.0f, "x", 2.0f, 4.0f}));
}

// Package JSON whose keyframe list repeats `frame` for as long as the text stays within the
// JSON limit.
std::string packageFilledWith(const std::string& frame, std::size_t& count) {
  const std::string head = R"({"appID":"a","dailySeedID":"d","createdEpochSec":1,"keyframes":[)";
  // Subtracts 2 for the closing "]}" and adds 1 because the first keyframe has no comma before it.
  // With 10 bytes free and the frame "{}", (10 + 1) / 3 gives 3: three frames and two commas take
  // 8 bytes, while a fourth would need 11.
  count = (kReplayJsonByteLimit - head.size() - 2 + 1) / (frame.size() + 1);
  std::string json = head;
  json.reserve(kReplayJsonByteLimit);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) json += ',';
    json += frame;
  }
  return json + "]}";
}

TEST(ReplayPackage, DecodingCostsAboutTheTextItInflatesTo) {
  // A package of about 10 KB inflates to 16 MiB of empty keyframes; read as a document it once
  // took 600 MB. It is refused at its first keyframe now, and the same 16 MiB of the smallest
  // keyframes that can be written decodes in a small multiple of the text.
  const struct {
    const char* what;
    std::string frame;
    bool decodes;
    double peakPerTextByte;  // the most the decode may allocate at once, per byte of JSON
  } cases[] = {
      {"empty keyframes", "{}", false, 1.5},
      {"the smallest valid keyframes", R"({"actionTag":"","tSec":0,"valueA":0,"valueB":0})", true, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t count = 0;
    std::string json = packageFilledWith(c.frame, count);
    ASSERT_LE(json.size(), kReplayJsonByteLimit);
    const double textBytes = static_cast<double>(json.size());
    const Bytes bytes = compressed(json);
    EXPECT_LT(bytes.size(), kReplayPackageByteLimit);  // a package the encoder could have written
    // Releases the large text before measuring starts; clear() would keep the capacity allocated.
    json = std::string();

    // Opened only once the input is built and compressed, and read straight after the decode,
    // before the assertions can allocate messages of their own.
    const testing::PeakBytesScope scope;
    const auto package = decodeReplay(bytes);
    const auto peak = static_cast<double>(scope.peakBytes());
    EXPECT_LT(peak, c.peakPerTextByte * textBytes) << peak / textBytes << " bytes per byte of text";
    ASSERT_EQ(package.has_value(), c.decodes);
    if (package) {
      EXPECT_EQ(package->keyframes.size(), count);
      // Even the densest valid text that fits the JSON limit must stay within the keyframe limit,
      // so the two constants have to be changed together.
      EXPECT_LE(count, kReplayKeyframeLimit);
    }
  }
}

}  // namespace
}  // namespace nimbrel
