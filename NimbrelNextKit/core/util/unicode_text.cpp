/*
 * Changes case by converting UTF-8 to UTF-16, letting ICU map it and converting back, while
 * trimming decodes code points from both ends of the UTF-8 bytes and copies nothing. ICU takes
 * lengths as int32_t, so both paths measure the input first and hand oversized text back
 * unchanged. A trimmed result is a view into the caller's buffer and must not outlive it.
 */
#include "core/util/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace nimbrel {

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // UTF-16 never needs more units than UTF-8 has bytes
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                       utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // ASCII text fills the buffer exactly, leaving no room for a terminator; ICU reports that as a
  // warning, which U_FAILURE does not count.
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string toUtf8(const std::u16string& utf16) {
  // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two units.
  std::string out(utf16.size() * 3, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string mapCase(std::string_view utf8, CaseMap map) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::string(utf8);
  const std::u16string source = toUtf16(utf8);
  // Full case mapping may grow the text (ß -> SS, İ -> i̇); ICU reports the size it needs.
  std::u16string mapped(source.size() + 8, u'\0');
  // Ten ß uppercase to 20 units but the first buffer holds 18, so the first pass overflows and the
  // second runs with exactly 20.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        map(reinterpret_cast<UChar*>(mapped.data()), static_cast<int32_t>(mapped.size()),
            reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    // Overflow is itself a failure code, so it must be tested before U_FAILURE.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      mapped.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(utf8);
    mapped.resize(static_cast<std::size_t>(length));
    return toUtf8(mapped);
  }
  return std::string(utf8);
}

// Decodes the code point at `i` (advancing `i`); a malformed sequence gives a negative value.
UChar32 nextCodePoint(std::string_view s, int32_t& i) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

}  // namespace

std::string unicodeLowercased(std::string_view utf8) {
  return mapCase(utf8, &u_strToLower);
}

std::string unicodeUppercased(std::string_view utf8) {
  return mapCase(utf8, &u_strToUpper);
}

bool isWhitespaceOrNewline(char32_t c) {
  // These are control characters by category, so the category test below would miss them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  if (c > 0x10FFFF) return false;
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimWhitespaceAndNewlines(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return utf8;
  int32_t begin = 0;
  const auto size = static_cast<int32_t>(utf8.size());
  while (begin < size) {
    int32_t next = begin;
    const UChar32 c = nextCodePoint(utf8, next);
    // A malformed sequence stops the trim, so bad bytes stay in the result.
    if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    begin = next;
  }
  int32_t end = size;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c = 0;
    // With begin as the lower bound, the backward scan cannot re-enter the trimmed prefix. For a
    // two-byte no-break space, "hi" and a line feed, begin is 2, end drops from 5 to 4, and "hi"
    // remains.
    U8_PREV(reinterpret_cast<const uint8_t*>(utf8.data()), begin, prev, c);
    if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    end = prev;
  }
  return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace nimbrel
