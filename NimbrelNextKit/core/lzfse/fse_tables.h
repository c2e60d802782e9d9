// Finite State Entropy tables as LZFSE uses them: states of one symbol are contiguous, so a
// normalised frequency table alone defines both the encoder and the decoder.
#pragma once

#include <cstdint>
#include <span>

#include "core/lzfse/lzfse_format.h"

namespace nimbrel::lzfse {

// Decoding a literal: the state's symbol, then `bits` more bits added to `delta` give the next
// state.
struct FseLiteralEntry {
  std::uint8_t bits = 0;
  std::uint8_t symbol = 0;
  std::int16_t delta = 0;
};

// Decoding an L, M or D value: `totalBits` bits are read at once; the low `valueBits` of them
// are added to `base`, the rest to `delta` for the next state.
struct FseValueEntry {
  std::uint8_t totalBits = 0;
  std::uint8_t valueBits = 0;
  std::int16_t delta = 0;
  std::uint32_t base = 0;
};

struct FseEncoderEntry {
  std::int32_t s0 = 0;  // states at or above s0 emit k bits, the others k - 1
  std::int32_t k = 0;
  std::int32_t delta0 = 0;  // next-state offsets for the two cases
  std::int32_t delta1 = 0;
};

// Sum of a frequency table, to compare with the number of states.
std::uint32_t frequencySum(std::span<const std::uint16_t> freq);

// Fill `table` (one entry per state). The caller has checked that the frequencies sum to
// table.size(), a power of two.
void buildLiteralDecoder(std::span<const std::uint16_t> freq, std::span<FseLiteralEntry> table);
void buildValueDecoder(std::span<const std::uint16_t> freq, const ValueCoding& coding,
                       std::span<FseValueEntry> table);
void buildEncoder(std::span<const std::uint16_t> freq, int states, std::span<FseEncoderEntry> table);

// Scale symbol counts to frequencies summing to `states`; every symbol that occurs keeps at
// least one state. Leftover rounding is settled where it costs the fewest bits.
void normalizeCounts(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq);

}  // namespace nimbrel::lzfse
