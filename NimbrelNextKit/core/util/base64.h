// Base64 of RFC 4648 in its standard and URL-safe alphabets, with strict decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

enum class Base64Alphabet { standard, urlSafe };  // urlSafe: '-' for '+', '_' for '/'

std::string base64Encode(std::span<const std::uint8_t> bytes,
                         Base64Alphabet alphabet = Base64Alphabet::standard, bool padded = true);

// Strict: only characters of the alphabet, '=' only as final padding (then the length is a
// multiple of 4), no whitespace, a length that can hold whole bytes, and zero bits in the unused
// tail of the last character. Unpadded text is accepted. Anything else gives nothing.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text,
                                                      Base64Alphabet alphabet = Base64Alphabet::standard);

}  // namespace nimbrel
