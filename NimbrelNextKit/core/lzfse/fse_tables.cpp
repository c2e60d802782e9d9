#include "core/lzfse/fse_tables.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace nimbrel::lzfse {

namespace {

// Shift that brings f into [states, 2 * states).
int stateShift(std::uint32_t f, std::uint32_t states) {
  return std::countl_zero(f) - std::countl_zero(states);
}

// Walks the states of every symbol and reports, per state, the bits to read and the base of the
// next state.
template <typename Visit>
void forEachState(std::span<const std::uint16_t> freq, std::uint32_t states, Visit visit) {
  std::uint32_t state = 0;
  for (std::size_t sym = 0; sym < freq.size(); ++sym) {
    const std::uint32_t f = freq[sym];
    if (f == 0) continue;
    const int k = stateShift(f, states);
    const std::uint32_t j0 = ((2 * states) >> k) - f;
    for (std::uint32_t j = 0; j < f; ++j, ++state) {
      if (j < j0) {
        visit(state, sym, k, static_cast<std::int32_t>(((f + j) << k) - states));
      } else {
        visit(state, sym, k - 1, static_cast<std::int32_t>((j - j0) << (k - 1)));
      }
    }
  }
}

// Bits the v2 header spends on one frequency (its fixed prefix code).
int headerBits(std::uint32_t f) {
  if (f < 2) return 2;
  if (f < 4) return 3;
  if (f < 8) return 5;
  if (f < 24) return 8;
  return 14;
}

// Payload bits for `count` symbols coded with `f` states, plus the header bits for f; the
// log2(states) term every symbol shares is left out.
double symbolCost(std::uint32_t count, std::uint32_t f) {
  return headerBits(f) - (count > 0 ? count * std::log2(static_cast<double>(f)) : 0.0);
}

// Small blocks pay more for their tables than for their symbols: a rare symbol that holds 24
// states costs 14 header bits, one with 23 states only 8. Move states from such symbols to the
// largest one whenever the block gets shorter overall.
void trimForHeader(std::span<const std::uint32_t> counts, std::span<std::uint16_t> freq) {
  // The receiver is the used symbol with the most states (the runner-up when that symbol is the
  // one giving); receiving only makes it larger, so it stays the largest.
  std::size_t largest = counts.size(), second = counts.size();
  for (std::size_t j = 0; j < counts.size(); ++j) {
    if (counts[j] == 0) continue;
    if (largest == counts.size() || freq[j] > freq[largest]) {
      second = largest;
      largest = j;
    } else if (second == counts.size() || freq[j] > freq[second]) {
      second = j;
    }
  }
  if (second == counts.size()) return;
  for (int pass = 0; pass < 4; ++pass) {
    bool improved = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::uint32_t f = freq[i];
      if (counts[i] == 0 || f < 2) continue;
      const std::uint32_t target = f >= 24 ? 23 : f >= 8 ? 7 : f >= 4 ? 3 : 1;
      const std::size_t to = i == largest ? second : largest;
      const std::uint32_t moved = f - target;
      const std::uint32_t g = freq[to];
      const double change = symbolCost(counts[i], target) - symbolCost(counts[i], f) +
                            symbolCost(counts[to], g + moved) - symbolCost(counts[to], g);
      if (change < -1e-9) {
        freq[i] = static_cast<std::uint16_t>(target);
        freq[to] = static_cast<std::uint16_t>(g + moved);
        improved = true;
      }
    }
    if (!improved) break;
  }
}

}  // namespace

std::uint32_t frequencySum(std::span<const std::uint16_t> freq) {
  std::uint32_t sum = 0;
  for (auto f : freq) sum += f;
  return sum;
}

void buildLiteralDecoder(std::span<const std::uint16_t> freq, std::span<FseLiteralEntry> table) {
  forEachState(freq, static_cast<std::uint32_t>(table.size()),
               [&](std::uint32_t state, std::size_t sym, int bits, std::int32_t delta) {
                 table[state] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(sym),
                                 static_cast<std::int16_t>(delta)};
               });
}

void buildValueDecoder(std::span<const std::uint16_t> freq, const ValueCoding& coding,
                       std::span<FseValueEntry> table) {
  forEachState(freq, static_cast<std::uint32_t>(table.size()),
               [&](std::uint32_t state, std::size_t sym, int bits, std::int32_t delta) {
                 const std::uint8_t extra = coding.extraBits[sym];
                 table[state] = {static_cast<std::uint8_t>(bits + extra), extra,
                                 static_cast<std::int16_t>(delta), coding.base[sym]};
               });
}

void buildEncoder(std::span<const std::uint16_t> freq, int states, std::span<FseEncoderEntry> table) {
  std::int32_t offset = 0;
  const auto n = static_cast<std::uint32_t>(states);
  for (std::size_t sym = 0; sym < freq.size(); ++sym) {
    const std::int32_t f = freq[sym];
    if (f == 0) {
      table[sym] = {};
      continue;
    }
    const int k = stateShift(static_cast<std::uint32_t>(f), n);
    FseEncoderEntry& e = table[sym];
    e.k = k;
    e.s0 = (f << k) - states;
    e.delta0 = offset - f + static_cast<std::int32_t>(n >> k);
    // With k == 0 the symbol owns every state and the k - 1 branch is never taken.
    e.delta1 = k > 0 ? offset - f + static_cast<std::int32_t>(n >> (k - 1)) : 0;
    offset += f;
  }
}

void normalizeCounts(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq) {
  std::uint64_t total = 0;
  for (auto c : counts) total += c;
  if (total == 0) {
    // An unused stream still needs a valid table: give every state to symbol 0.
    for (auto& f : freq) f = 0;
    freq[0] = static_cast<std::uint16_t>(states);
    return;
  }
  std::int64_t assigned = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) {
      freq[i] = 0;
      continue;
    }
    std::uint64_t f = (std::uint64_t{counts[i]} * static_cast<std::uint64_t>(states) + total / 2) / total;
    if (f == 0) f = 1;
    freq[i] = static_cast<std::uint16_t>(f);
    assigned += static_cast<std::int64_t>(f);
  }
  // Settle the rounding one state at a time. Moving a state costs count * log2(f / (f - 1)) bits
  // when taken away and gains count * log2((f + 1) / f) when given, so take from and give to the
  // symbols where that is cheapest. Only the symbol just changed needs its price recomputed.
  const bool over = assigned > states;
  auto price = [&](std::size_t i) {
    if (counts[i] == 0) return 0.0;
    if (over) {
      return freq[i] > 1 ? counts[i] * std::log2(static_cast<double>(freq[i]) / (freq[i] - 1))
                         : std::numeric_limits<double>::infinity();
    }
    return -counts[i] * std::log2(static_cast<double>(freq[i] + 1) / freq[i]);
  };
  std::array<double, 256> prices{};
  for (std::size_t i = 0; i < counts.size(); ++i) prices[i] = price(i);
  while (assigned != states) {
    std::size_t best = counts.size();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] > 0 && (best == counts.size() || prices[i] < prices[best])) best = i;
    }
    freq[best] = static_cast<std::uint16_t>(over ? freq[best] - 1 : freq[best] + 1);
    assigned += over ? -1 : 1;
    prices[best] = price(best);
  }
  trimForHeader(counts, freq);
}

}  // namespace nimbrel::lzfse
