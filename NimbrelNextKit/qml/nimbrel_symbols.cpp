/*
 * Answers QML's symbol lookups from the core table, converting strings between Qt and UTF-8.
 */
#include "nimbrel_symbols.h"

#include "core/util/symbol_glyphs.h"

namespace nimbrel {

QString NimbrelSymbols::fontFamily() const {
  return QString::fromUtf8(kSymbolFontFamily.data(), qsizetype(kSymbolFontFamily.size()));
}

QString NimbrelSymbols::glyph(const QString& symbolName) const {
  const char32_t c = symbolGlyph(symbolName.toStdString());
  // A code point above U+FFFF becomes two QChars, so the string's length can be 2.
  return QString::fromUcs4(&c, 1);
}

bool NimbrelSymbols::has(const QString& symbolName) const {
  return hasSymbolGlyph(symbolName.toStdString());
}

}  // namespace nimbrel
