/*
 * Pins down the canonical JSON writer, whose output is one fixed text per value: sorted keys, no
 * whitespace, shortest numbers and minimal escaping. A value that can't be written gives an empty
 * optional instead of partial text. Floats take two routes, directly to text or through a stored
 * double, and both must agree. A separate depth count works on raw text before any parsing.
 */
#include "core/util/canonical_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace nimbrel {
namespace {

using nlohmann::json;

TEST(CanonicalJson, SortsKeysAtEveryLevelWithoutWhitespace) {
  // The keys are out of order at both levels, and 24.0 must lose its fraction and come out as 24.
  json v = json::parse(R"({"title":"Alpine Pitch 3840m · 3 Pitons","schemaVersion":1,"presetID":"alpenglow",
    "parameters":{"windKt":24.0,"pitons":3.0,"altM":3840.0},"nodes":[],"kind":"defenseArena",
    "flags":{"belayLocked":true}})");
  EXPECT_EQ(
      writeCanonicalJson(v),
      R"({"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"})");
}

TEST(CanonicalJson, WritesNumbersInShortestRoundTripForm) {
  // Exponents have at least two digits, as in 1.5e-07. 9007199254740993 is 2^53 + 1, which a
  // double can't hold, so the literal is already ...992 before it is written.
  struct Case {
    json value;
    const char* text;
  } cases[] = {
      {json(3840.0), "3840"},
      {json(-2.0), "-2"},
      {json(0.1), "0.1"},
      {json(-0.0), "-0"},
      {json(1.5e-7), "1.5e-07"},
      {json(1e300), "1e+300"},
      {json(9007199254740993.0), "9007199254740992"},
      {json(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {json(std::uint64_t{18446744073709551615ULL}), "18446744073709551615"},
      {json(jsonNumberFromFloat(0.1f)), "0.1"},
      {json(jsonNumberFromFloat(-12.75f)), "-12.75"},
  };
  for (const auto& c : cases) {
    auto text = writeCanonicalJson(c.value);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.text);
    // Integers are left out, since reading the 64-bit extremes as doubles would lose digits.
    if (c.value.is_number_float()) {
      EXPECT_EQ(json::parse(*text).get<double>(), c.value.get<double>()) << c.text;
    }
  }
  EXPECT_EQ(static_cast<float>(json::parse(*writeCanonicalJson(jsonNumberFromFloat(0.3f))).get<double>()),
            0.3f);
}

TEST(CanonicalJson, DirectFloatWritingMatchesTheStoredDouble) {
  std::mt19937 rng(3);
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns cover the whole float range, NaN and the infinities included, so the
    // refusals are compared too.
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    std::string direct;
    const bool ok = appendJsonFloat(direct, f);
    const auto viaDouble = writeCanonicalJson(jsonNumberFromFloat(f));
    ASSERT_EQ(ok, viaDouble.has_value()) << f;
    if (ok) {
      ASSERT_EQ(direct, *viaDouble) << f;
      // Reading the text as a double and narrowing it must restore the same float.
      ASSERT_EQ(static_cast<float>(std::stod(direct)), f) << direct;
    }
  }
}

TEST(CanonicalJson, EscapesOnlyWhatJsonRequires) {
  // The slash, 0x7f and non-ASCII text pass unchanged. Control characters below 0x20 are escaped,
  // with the short form for line feed and tab.
  json v = std::string("a\"b\\c/d\n\t\x01\x1f\x7f é 🧗");
  EXPECT_EQ(writeCanonicalJson(v), "\"a\\\"b\\\\c/d\\n\\t\\u0001\\u001f\x7f é 🧗\"");
  EXPECT_EQ(json::parse(*writeCanonicalJson(v)), v);
}

TEST(CanonicalJson, RefusesWhatCannotBeWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(writeCanonicalJson(json{{"a", {{"b", nan}}}}));
  EXPECT_FALSE(writeCanonicalJson(json::array({1, -inf})));
  // In order: a byte UTF-8 never uses, an overlong slash, a surrogate, a sequence cut short and a
  // value past U+10FFFF. Each is tried as a value and as a key, because keys need the same check.
  for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "abc\xe2\x82", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(writeCanonicalJson(json(std::string(bad)))) << bad;
    json keyed = json::object();
    keyed[std::string(bad)] = 1;
    EXPECT_FALSE(writeCanonicalJson(keyed));
  }
}

TEST(CanonicalJson, MeasuresNestingWithoutParsing) {
  EXPECT_EQ(jsonNestingDepth("1"), 0u);
  // Object, array, object, array: four levels.
  EXPECT_EQ(jsonNestingDepth(R"({"a":[{"b":[]}]})"), 4u);
  // Brackets inside a string don't count, and the escaped quote must not end that string.
  EXPECT_EQ(jsonNestingDepth(R"({"a":"[[[[\"[["})"), 1u);
  // The brackets are never closed, yet they are still counted.
  EXPECT_EQ(jsonNestingDepth(std::string(100000, '[')), 100000u);
}

}  // namespace
}  // namespace nimbrel
