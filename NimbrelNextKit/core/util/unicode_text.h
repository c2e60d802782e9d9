// Unicode-aware text helpers over UTF-8 strings: full case mapping (ICU, root locale, so the
// result does not depend on the user's language) and trimming of white space and line breaks.
// Malformed UTF-8 never fails: each bad sequence reads as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

std::string unicodeLowercased(std::string_view utf8);
std::string unicodeUppercased(std::string_view utf8);

// True for the characters that count as white space or line breaks: Unicode categories Zs, Zl
// and Zp, U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Removes leading and trailing white space and line breaks; the inside is kept as it is.
std::string_view trimWhitespaceAndNewlines(std::string_view utf8);

}  // namespace nimbrel
