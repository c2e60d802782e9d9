/*
 * Checks a lookup from symbol names to icon code points, its UTF-8 form and its fallback for
 * unknown names.
 */
#include "core/util/symbol_glyphs.h"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel;

TEST(SymbolGlyphs, KnownNamesMapToTheirGlyphsAndOthersFallBack) {
  EXPECT_EQ(symbolGlyph("pin.fill"), 0xF403u);
  EXPECT_EQ(symbolGlyph("lock.fill"), 0xF33Eu);
  EXPECT_EQ(symbolGlyph("wind"), 0xF59Du);
  EXPECT_TRUE(hasSymbolGlyph("figure.climbing"));
  EXPECT_FALSE(hasSymbolGlyph("no.such.symbol"));
  EXPECT_FALSE(hasSymbolGlyph(""));
  // Compared by name, not number, so the fallback icon may get another code point without touching
  // this line.
  EXPECT_EQ(symbolGlyph("no.such.symbol"), symbolGlyph("cube.transparent"));
}

TEST(SymbolGlyphs, Utf8FormIsThreeBytesOfThePrivateUseArea) {
  EXPECT_EQ(symbolGlyphUtf8("pin.fill"), "\xEF\x90\x83");              // U+F403
  EXPECT_EQ(symbolGlyphUtf8("arrow.up.circle.fill"), "\xEF\x81\x9F");  // U+F05F
}

}  // namespace
