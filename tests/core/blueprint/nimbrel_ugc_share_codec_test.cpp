/*
 * Follows a blueprint into a share code and back. Encoding writes the JSON, takes the first eight
 * hex digits of its SHA-256 as the fingerprint, deflates the JSON and turns the bytes into
 * URL-safe base64. Decoding finds the code in surrounding text, undoes those steps and compares
 * the fingerprint before it reads the blueprint. The tests slice codes at fixed places: "NM3D-"
 * takes five characters, the fingerprint eight and a dash one, so the payload starts at index 14.
 * Breaking a content rule or the share limit affects validity and notes, yet such a code still
 * decodes.
 */
#include "core/blueprint/nimbrel_ugc_share_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "blueprint_fixtures.h"
#include "core/util/base64.h"
#include "core/util/sha256.h"

namespace nimbrel {
namespace {

namespace codec = NimbrelUGCShareCodec;
using testing::blueprintWithNodes;
using testing::kStoreBlueprintJson;
using testing::storeBlueprint;

// The span borrows the characters, so the string behind it must stay alive while the span is in
// use.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A blueprint whose preset is `length` characters of incompressible text.
Nimbrel3DBlueprint noisyBlueprint(std::size_t length) {
  // The generator is seeded the same way on each call, so a longer text begins with the shorter
  // one and payload sizes grow gradually with the length.
  std::mt19937 rng(7);
  std::string noise;
  // The characters run from '!' to 'z', which includes the quote and the backslash that JSON has
  // to escape.
  for (std::size_t i = 0; i < length; ++i) noise.push_back(static_cast<char>('!' + rng() % 90));
  auto b = storeBlueprint();
  b.presetID = noise;
  return b;
}

TEST(ShareCodec, StoreBlueprintEncodesToAVerifiedCode) {
  const auto package = codec::encode(storeBlueprint());
  const std::string fingerprint = package.sha256Prefix;
  EXPECT_EQ(fingerprint, codec::fingerprint(kStoreBlueprintJson));
  EXPECT_EQ(fingerprint, "904BA16F") << "pinned: codes already shared carry this fingerprint";
  EXPECT_EQ(fingerprint.size(), 8u);
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Ties the fingerprint to an independent hash of the JSON: the same eight digits, apart from
  // upper case.
  EXPECT_EQ(toLowerHex(sha256(kStoreBlueprintJson)).substr(0, 8), [&] {
    std::string lower = fingerprint;
    for (auto& c : lower) c = static_cast<char>(std::tolower(c));
    return lower;
  }());
  EXPECT_TRUE(package.shareCode.starts_with("NM3D-" + fingerprint + "-"));
  // Without these characters the code can stand in a link unescaped and unpadded.
  EXPECT_EQ(package.shareCode.find_first_of("+/= \n"), std::string::npos);
  EXPECT_EQ(package.deepLinkURL, "nimbrel-3d://blueprint?code=" + package.shareCode);
  // Sizes are bytes, not characters: the middle dot in the title counts as two.
  EXPECT_EQ(package.rawJSONBytes, static_cast<std::int64_t>(std::string_view(kStoreBlueprintJson).size()));
  EXPECT_LT(package.compressedBytes, package.rawJSONBytes);
  EXPECT_TRUE(package.isValid);
  EXPECT_EQ(
      package.validationNotes,
      std::vector<std::string>{"Verified " + std::to_string(package.compressedBytes) + " B compressed (" +
                               std::to_string(package.rawJSONBytes) + " B JSON) · SHA-256 " + fingerprint});
  // The payload is a bare raw DEFLATE stream of the JSON.
  const auto payload = base64Decode(package.shareCode.substr(14), Base64Alphabet::urlSafe);
  ASSERT_TRUE(payload);
  // The compressed size refers to the bytes before base64, so it is smaller than the payload text
  // in the code.
  EXPECT_EQ(static_cast<std::int64_t>(payload->size()), package.compressedBytes);
  const auto inflated = codec::zlibDecompress(*payload);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(std::string(inflated->begin(), inflated->end()), kStoreBlueprintJson);
}

// Blueprints that break the rules, with 300 nodes or no title, are included on purpose: they must
// survive the round trip like any other.
TEST(ShareCodec, CodesAndLinksDecodeBackToTheSameBlueprint) {
  auto untitled = storeBlueprint();
  untitled.title = "";
  auto odd = blueprintWithNodes(3);
  // Quotes, slashes and an ampersand would disturb JSON or a link if they were not escaped or
  // packed into the payload.
  odd.nodes[1].kind = "ünïcode & \"quotes\" / slashes";
  odd.parameters["tiny"] = 1e-300;
  for (const auto& b : {storeBlueprint(), blueprintWithNodes(256), blueprintWithNodes(300), untitled, odd}) {
    const auto package = codec::encode(b);
    EXPECT_EQ(codec::decode(package.shareCode), b);
    EXPECT_EQ(codec::decode(package.deepLinkURL), b);
  }
}

TEST(ShareCodec, NumbersAtTheEdgesOfTheirTypesRoundTrip) {
  // The shortest text of ±FLT_MAX, 3.4028235e+38, reads back as a double just above FLT_MAX.
  constexpr float kMax = std::numeric_limits<float>::max();
  // The smallest subnormal float checks that tiny values are not flushed to zero on the way.
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  auto b = storeBlueprint();
  b.nodes.push_back({"edge", kMax, -kMax, kTiny, -kTiny, kMax});
  b.nodes.push_back({"edge", -kTiny, kTiny, -kMax, kMax, -kMax});
  // As a double this value is written with more digits, 3.4028234663852886e+38. The search further
  // down therefore matches the node fields and not this parameter.
  b.parameters["floatMax"] = kMax;
  b.parameters["doubleMax"] = std::numeric_limits<double>::max();
  b.parameters["doubleMin"] = -std::numeric_limits<double>::max();
  b.parameters["doubleTiny"] = std::numeric_limits<double>::denorm_min();
  const auto package = codec::encode(b);
  // An empty code would mean that writing the JSON failed.
  ASSERT_FALSE(package.shareCode.empty());
  EXPECT_EQ(codec::decode(package.shareCode), b);
  const auto json = writeBlueprintJson(b);
  ASSERT_TRUE(json);
  EXPECT_NE(json->find("3.4028235e+38"), std::string::npos) << *json;
  // The general reader must accept the same rounding at the edge of the float range as the one
  // used by decode.
  EXPECT_EQ(readBlueprintJsonGeneral(*json), b);
}

TEST(ShareCodec, DecodingToleratesWrappingAndRejectsTampering) {
  const std::string code = codec::encode(storeBlueprint()).shareCode;
  const std::string fingerprint = code.substr(5, 8);
  const std::string payload = code.substr(14);
  std::string lowerFingerprint = code;
  // Lower case is tolerated in the fingerprint but not in the "NM3D" prefix, as the cases below
  // show.
  for (std::size_t i = 5; i < 13; ++i)
    lowerFingerprint[i] = static_cast<char>(std::tolower(lowerFingerprint[i]));
  std::string wrongDigit = code;
  // Choosing between two digits guarantees a change whatever digit was there before. The payload
  // edit below works the same way.
  wrongDigit[7] = wrongDigit[7] == '0' ? '1' : '0';
  std::string changedPayload = code;
  changedPayload[20] = changedPayload[20] == 'A' ? 'B' : 'A';
  std::string padded = code;
  while ((padded.size() - 14) % 4 != 0) padded += '=';

  // White space, leading prose, other query parameters and correct padding are accepted. A missing
  // dash, a stray character, surplus padding or a shortened payload is not.
  const std::pair<std::string, bool> cases[] = {
      {"  \n" + code + " \r\n\t", true},
      {"https://example.test/x?app=1&code=" + code + "&utm=chat&y=2", true},
      {"Try my pitch! code=" + code, true},
      {lowerFingerprint, true},
      {padded, true},
      {wrongDigit, false},
      {changedPayload, false},
      {code.substr(0, code.size() - 3), false},
      {"nm3d-" + code.substr(5), false},
      {code.substr(5), false},
      {"NM3D-" + fingerprint, false},
      {"NM3D-" + fingerprint + payload, false},
      {"NM3D-" + fingerprint + "-" + payload + "*", false},
      {"NM3D-" + fingerprint + "-" + payload + "===", false},
      {"code=", false},
      {"", false},
  };
  for (const auto& [text, decodes] : cases) EXPECT_EQ(codec::decode(text).has_value(), decodes) << text;
}

TEST(ShareCodec, FailuresNameTheirCause) {
  using F = ShareCodeFailure;
  const std::string code = codec::encode(storeBlueprint()).shareCode;
  const std::string fingerprint = code.substr(5, 8);
  const std::string payload = code.substr(14);
  std::string wrongDigit = code;
  wrongDigit[7] = wrongDigit[7] == '0' ? '1' : '0';
  // Sound codes around JSON that is not a blueprint, compressed and plain.
  const std::string other = R"({"hello":"world"})";
  // These two codes have matching fingerprints, so decoding gets past the payload and fingerprint
  // checks and has to fail at the last step.
  const auto otherDeflated = codec::zlibCompress(bytesOf(other));
  ASSERT_TRUE(otherDeflated);
  const std::string notBlueprint = "NM3D-" + codec::fingerprint(other) + "-" +
                                   base64Encode(*otherDeflated, Base64Alphabet::urlSafe, false);
  const std::string plainNotBlueprint = "NM3D-" + codec::fingerprint("hello") + "-" +
                                        base64Encode(bytesOf("hello"), Base64Alphabet::urlSafe, false);

  // The causes follow the stages of decoding: no code found, a code whose payload is unusable,
  // sound data with another fingerprint, and finally matching data that is not a blueprint. The
  // ten-megabyte text counts as not being a code because it exceeds the length cap.
  const std::pair<std::string, F> cases[] = {
      {"", F::notAShareCode},
      {"hello there", F::notAShareCode},
      {"nm3d-" + code.substr(5), F::notAShareCode},
      {"nimbrel-3d://blueprint?code=", F::notAShareCode},
      {std::string(10u << 20, 'A'), F::notAShareCode},
      {"NM3D-" + fingerprint, F::damagedCode},
      {"NM3D-" + fingerprint + "-", F::damagedCode},
      {code.substr(0, code.size() - 3), F::damagedCode},
      {code + "*", F::damagedCode},
      {"nimbrel-3d://blueprint?code=" + code.substr(0, 40) + "&from=chat", F::damagedCode},
      {wrongDigit, F::fingerprintMismatch},
      {"NM3D-00000000-" + payload, F::fingerprintMismatch},
      {notBlueprint, F::notABlueprint},
      {plainNotBlueprint, F::notABlueprint},
  };
  for (const auto& [text, cause] : cases) {
    // The trace is shortened because one of the inputs is ten megabytes long.
    SCOPED_TRACE(text.substr(0, 80));
    const auto decoded = codec::decodeWithCause(text);
    EXPECT_FALSE(decoded.blueprint);
    EXPECT_EQ(decoded.failure, cause);
    EXPECT_FALSE(codec::decode(text)) << "the plain decode agrees";
  }
  for (const F cause : {F::notAShareCode, F::damagedCode, F::fingerprintMismatch, F::notABlueprint})
    EXPECT_FALSE(codec::failureDescription(cause).empty());
  // The same call on a sound code gives the blueprint.
  EXPECT_EQ(codec::decodeWithCause(code).blueprint, storeBlueprint());
}

TEST(ShareCodec, TextsLongerThanTheCapAreRefusedWhole) {
  // A sound code wrapped in white space decodes up to the cap and not one byte past it.
  const std::string code = codec::encode(storeBlueprint()).shareCode;
  // The length of the whole text counts, before white space is trimmed; otherwise the extra space
  // added below would make no difference.
  std::string atCap = code + std::string(codec::kMaxShareTextBytes - code.size(), ' ');
  EXPECT_EQ(codec::decode(atCap), storeBlueprint());
  atCap.push_back(' ');
  EXPECT_EQ(codec::decodeWithCause(atCap).failure, ShareCodeFailure::notAShareCode);
  EXPECT_FALSE(codec::decodeWithCause(atCap).blueprint);
}

TEST(ShareCodec, UncompressedPayloadsAreAccepted) {
  // The fingerprint covers the JSON and not the compressed bytes, so it stays the same when the
  // payload is the plain JSON.
  const std::string code = "NM3D-" + codec::fingerprint(kStoreBlueprintJson) + "-" +
                           base64Encode(bytesOf(kStoreBlueprintJson), Base64Alphabet::urlSafe, false);
  EXPECT_EQ(codec::decode(code), storeBlueprint());
}

TEST(ShareCodec, InflationStopsAtTheCap) {
  // 70 KB of JSON: the code is well-formed, but only 64 KiB inflate, so the fingerprint fails.
  auto b = storeBlueprint();
  // Repeated letters shrink to less than 4096 bytes, so the share limit is not what stops this
  // code.
  b.presetID = std::string(70000, 'p');
  const auto package = codec::encode(b);
  EXPECT_LT(package.compressedBytes, 4096);
  EXPECT_FALSE(codec::decode(package.shareCode));

  const std::string bomb(10u << 20, '\0');
  const auto compressed = codec::zlibCompress(bytesOf(bomb));
  ASSERT_TRUE(compressed);
  const auto inflated = codec::zlibDecompress(*compressed);
  ASSERT_TRUE(inflated);
  // Reaching the cap is not an error for the helper: it returns the first part of the data. The
  // fingerprint check in decode is what exposes the cut.
  EXPECT_EQ(inflated->size(), codec::kMaxInflatedBytes);
}

TEST(ShareCodec, DeflateHelpersHandleEmptyAndBrokenInput) {
  // Empty input gives an empty result in both directions, not a failure.
  EXPECT_EQ(codec::zlibCompress({}), std::vector<std::uint8_t>{});
  EXPECT_EQ(codec::zlibDecompress({}), std::vector<std::uint8_t>{});
  const auto compressed = codec::zlibCompress(bytesOf(kStoreBlueprintJson));
  ASSERT_TRUE(compressed);
  EXPECT_NE((*compressed)[0], 0x78) << "raw DEFLATE carries no zlib header";
  const std::vector<std::uint8_t> cut(compressed->begin(), compressed->begin() + compressed->size() / 2);
  // A stream that ends before its final marker fails outright, unlike one that is stopped at the
  // cap.
  EXPECT_FALSE(codec::zlibDecompress(cut));
  // The low bits of 0xff announce a final block of the reserved type, which no DEFLATE stream may
  // use.
  EXPECT_FALSE(codec::zlibDecompress(std::vector<std::uint8_t>{0xff, 0xff, 0xff}));
}

TEST(ShareCodec, ShareLimitIsFourKilobytesOfPayload) {
  // Find preset lengths whose payloads land on 4096 and 4097 bytes exactly.
  std::optional<Nimbrel3DBlueprint> at, over;
  // The length grows by one character at a time and the first hit for each size is kept. Noise is
  // needed because repeated text would compress far below the limit.
  for (std::size_t n = 4600; n < 5400 && !(at && over); ++n) {
    const auto b = noisyBlueprint(n);
    const auto size = codec::encode(b).compressedBytes;
    if (size == 4096 && !at) at = b;
    if (size == 4097 && !over) over = b;
  }
  // If the compressor produced other sizes and the range missed either target, the test would stop
  // here instead of reading an empty optional.
  ASSERT_TRUE(at && over);
  const auto pass = codec::encode(*at);
  EXPECT_TRUE(pass.isValid);
  EXPECT_TRUE(pass.validationNotes.back().starts_with("Verified 4096 B compressed ("));
  const auto fail = codec::encode(*over);
  EXPECT_FALSE(fail.isValid);
  // Over the limit, this note takes the place of the "Verified" line.
  EXPECT_EQ(fail.validationNotes,
            std::vector<std::string>{"Compressed payload (4097 B) exceeds 4 KB share limit."});
  EXPECT_FALSE(fail.shareCode.empty());
  EXPECT_EQ(codec::decode(fail.shareCode), *over) << "decoding applies no limit";
}

TEST(ShareCodec, RuleBreaksKeepAUsableCode) {
  auto b = storeBlueprint();
  b.title = "";
  const auto package = codec::encode(b);
  EXPECT_FALSE(package.isValid);
  // The broken rule comes first and the "Verified" line still follows, so a caller must look at
  // isValid and not just for that line.
  ASSERT_EQ(package.validationNotes.size(), 2u);
  EXPECT_EQ(package.validationNotes[0], "Blueprint title cannot be empty.");
  EXPECT_TRUE(package.validationNotes[1].starts_with("Verified "));
  EXPECT_EQ(codec::decode(package.shareCode), b);
}

TEST(ShareCodec, UnwritableBlueprintGivesTheEmptyPackage) {
  auto b = storeBlueprint();
  b.nodes.push_back({"lost", 0, std::nanf(""), 0, 0, 1});
  // When the JSON cannot be written there is nothing to hash or compress, so both sizes are zero
  // and the single note gives the reason.
  EXPECT_EQ(codec::encode(b), (BlueprintSharePackage{"", "", 0, 0, "", false, {"JSON encode failed"}}));
}

}  // namespace
}  // namespace nimbrel
