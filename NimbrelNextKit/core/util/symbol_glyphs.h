// The one table from the symbol names the kit and the app use ("pin.fill", "figure.climbing",
// ...) to glyphs of the Material Design Icons font that the UI draws them with.
#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// Family name of the icon font as fontconfig knows it.
inline constexpr std::string_view kSymbolFontFamily = "Material Design Icons";

// The glyph's code point, or the generic cube glyph for a name the table does not know, so an
// unknown symbol never shows as an empty box.
char32_t symbolGlyph(std::string_view symbolName);
bool hasSymbolGlyph(std::string_view symbolName);

// The glyph as UTF-8 text.
std::string symbolGlyphUtf8(std::string_view symbolName);

}  // namespace nimbrel
