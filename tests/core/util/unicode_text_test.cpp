/*
 * Checks case mapping and trimming on UTF-8 text, including characters that change length and
 * bytes that are not valid UTF-8. Lower-casing replaces a bad byte with U+FFFD, while trimming
 * passes it through untouched.
 */
#include "core/util/unicode_text.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

TEST(UnicodeText, CaseMappingIsFullUnicodeAndLocaleIndependent) {
  // The malformed literals are split because B is a hex digit and would otherwise be read as part
  // of the \xff escape.
  const std::pair<const char*, const char*> lower[] = {
      {"HAUL NOW", "haul now"},
      {"ÉCLIPSE", "éclipse"},
      {"ΣΟΦΟΣ", "σοφος"},
      {"İ", "i\xcc\x87"},
      {"ＷＩＮＤ", "ｗｉｎｄ"},
      {"", ""},
      {"a\xff"
       "B",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (auto [in, out] : lower) EXPECT_EQ(unicodeLowercased(in), out) << in;
  EXPECT_EQ(unicodeUppercased("straße"), "STRASSE");
  EXPECT_EQ(unicodeUppercased("tid"), "TID");
}

TEST(UnicodeText, TrimsUnicodeWhitespaceAndLineBreaksAtBothEndsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a b \n", "a b"},
      {"\t\r\n\v\f", ""},
      {"\xc2\xa0\xe3\x80\x80x\xe2\x80\xa8", "x"},  // no-break space, ideographic space, line separator
      {"\xc2\x85 y", "y"},
      {"\xe2\x80\x8bz", "\xe2\x80\x8bz"},  // zero-width space is not white space
      {" \xff ", "\xff"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(trimWhitespaceAndNewlines(in), out) << in;
}

}  // namespace
}  // namespace nimbrel
