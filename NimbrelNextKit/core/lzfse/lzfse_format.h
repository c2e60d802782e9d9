// Constants of the LZFSE stream format: block magics, the limits a compressed block must
// respect, and the base/extra-bit layout that maps literal lengths (L), match lengths (M) and
// match distances (D) onto FSE symbols.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace nimbrel::lzfse {

// Every block starts with one of these little-endian 32-bit magics ("bvx" + a kind letter).
inline constexpr std::uint32_t kEndOfStreamMagic = 0x24787662;   // "bvx$"
inline constexpr std::uint32_t kUncompressedMagic = 0x2d787662;  // "bvx-"
inline constexpr std::uint32_t kCompressedV1Magic = 0x31787662;  // "bvx1"
inline constexpr std::uint32_t kCompressedV2Magic = 0x32787662;  // "bvx2"
inline constexpr std::uint32_t kLzvnMagic = 0x6e787662;          // "bvxn"

inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kAllSymbols = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;
inline constexpr int kLStates = 64;
inline constexpr int kMStates = 64;
inline constexpr int kDStates = 256;
inline constexpr int kLiteralStates = 1024;

inline constexpr std::uint32_t kMatchesPerBlock = 10000;
inline constexpr std::uint32_t kLiteralsPerBlock = 4 * kMatchesPerBlock;

inline constexpr std::uint32_t kMaxLValue = 315;
inline constexpr std::uint32_t kMaxMValue = 2359;
inline constexpr std::uint32_t kMaxDValue = 262139;

// Fixed sizes of the block headers as they sit in the stream.
inline constexpr std::size_t kUncompressedHeaderSize = 8;  // magic, raw bytes
inline constexpr std::size_t kLzvnHeaderSize = 12;         // magic, raw bytes, payload bytes
inline constexpr std::size_t kV2FixedHeaderSize = 32;      // magic, raw bytes, 3 packed words
inline constexpr std::size_t kV1HeaderSize = 772;          // 50 bytes of fields, 4 tables, padding

struct ValueCoding {
  std::array<std::uint8_t, 64> extraBits{};
  std::array<std::uint32_t, 64> base{};
};

// L and M: sixteen literal values, then four ranges with raw low bits.
inline constexpr ValueCoding makeLengthCoding(std::array<std::uint8_t, 4> tailBits) {
  ValueCoding c{};
  for (std::uint32_t i = 0; i < 16; ++i) c.base[i] = i;
  std::uint32_t next = 16;
  for (int i = 0; i < 4; ++i) {
    c.extraBits[16 + i] = tailBits[i];
    c.base[16 + i] = next;
    next += 1u << tailBits[i];
  }
  return c;
}

// D: four literal distances, then groups of four symbols whose extra bits grow by one per group.
inline constexpr ValueCoding makeDistanceCoding() {
  ValueCoding c{};
  std::uint32_t next = 0;
  for (int i = 0; i < kDSymbols; ++i) {
    c.extraBits[i] = static_cast<std::uint8_t>(i < 4 ? 0 : i / 4);
    c.base[i] = next;
    next += 1u << c.extraBits[i];
  }
  return c;
}

inline constexpr ValueCoding kLCoding = makeLengthCoding({2, 3, 5, 8});
inline constexpr ValueCoding kMCoding = makeLengthCoding({3, 5, 8, 11});
inline constexpr ValueCoding kDCoding = makeDistanceCoding();

static_assert(kLCoding.base[19] + (1u << 8) - 1 == kMaxLValue);
static_assert(kMCoding.base[19] + (1u << 11) - 1 == kMaxMValue);
static_assert(kDCoding.base[63] + (1u << 15) - 1 == kMaxDValue);

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the format and every platform we build for are little-endian
}
inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void store64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, 8);
}

}  // namespace nimbrel::lzfse
