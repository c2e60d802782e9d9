// 64-bit FNV-1a: the kit's deterministic text hash (daily contracts, room codes).
#pragma once

#include <cstdint>
#include <string_view>

namespace nimbrel {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ULL;

// Continues a hash over more bytes, so "a" then "|" then "b" equals hashing "a|b" at once.
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv1aOffsetBasis) {
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnv1aPrime;
  }
  return hash;
}

}  // namespace nimbrel
