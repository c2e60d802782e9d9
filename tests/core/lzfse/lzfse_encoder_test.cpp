// Encoder round trips over data shapes and sizes around the format's thresholds, and the
// frequency normalisation the FSE tables depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/lzfse/fse_tables.h"
#include "core/lzfse/lzfse.h"
#include "lzfse_test_util.h"

namespace nimbrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds test data that depends only on its arguments, so a failing shape, size and seed can be
// reproduced.
Bytes shaped(const std::string& shape, std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  if (shape == "random") {
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  } else if (shape == "runs") {
    for (std::size_t i = 0; i < size;) {
      const std::size_t run = 1 + rng() % 3000;
      const auto v = static_cast<std::uint8_t>(rng());
      // The second condition cuts the final run short at the end of the buffer.
      for (std::size_t k = 0; k < run && i < size; ++k) b[i++] = v;
    }
  } else if (shape == "words") {
    // Text-like: words from a small vocabulary with random numbers, so there are many short
    // matches at many distances.
    const char* words[] = {"rope ", "piton ", "belay ", "haul ", "crate ", "\"tSec\":", "0.", "gust "};
    std::string s;
    while (s.size() < size) {
      s += words[rng() % 8];
      if (rng() % 3 == 0) s += std::to_string(rng() % 100000);
    }
    // The loop above can overshoot by part of a word or number, so the text is trimmed to the
    // exact size.
    b.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(size));
  } else {  // far: a random block repeated at distances near the format's limit
    Bytes unit(70000);
    for (auto& x : unit) x = static_cast<std::uint8_t>(rng());
    // Repeats lie 70000 bytes apart, so sizes up to that are plain random data. From byte 250000
    // on every byte has its low bit flipped, so the 70000-byte match stops there and can resume
    // only at 320000, once flipped data lies that far back.
    for (std::size_t i = 0; i < size; ++i) b[i] = unit[i % unit.size()] ^ (i / 250000 == 0 ? 0 : 1);
  }
  return b;
}

TEST(LzfseEncoder, RoundTripsEveryShapeAndSize) {
  const std::size_t sizes[] = {0, 1, 7, 8, 9, 100, 4095, 4096, 4097, 40003, 150000, 600000};
  std::uint32_t seed = 1;
  for (const char* shape : {"random", "runs", "words", "far"}) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE(std::string(shape) + " " + std::to_string(size));
      // Every combination gets its own seed, counting up from 1, so no two share their random
      // data.
      const Bytes input = shaped(shape, size, seed++);
      const Bytes stream = lzfseEncode(input);
      const auto out = lzfseDecode(stream, input.size());
      ASSERT_TRUE(out.has_value());
      EXPECT_TRUE(*out == input);
    }
  }
}

TEST(LzfseEncoder, SplitsLargeInputsIntoSeveralCompressedBlocks) {
  const Bytes input = shaped("words", 600000, 99);
  const Bytes stream = lzfseEncode(input);
  const auto kinds = test::blockKinds(stream);
  EXPECT_GT(kinds.size(), 3u);
  // The last entry is left out, and with more than three entries at least three bvx2 blocks are
  // checked. Writing i + 1 on the left avoids unsigned wraparound if the list were empty.
  for (std::size_t i = 0; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], "bvx2");
  EXPECT_LT(stream.size(), input.size() / 2);
}

TEST(FseNormalize, FrequenciesFillTheStatesAndKeepEveryUsedSymbol) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> counts;
    int states;
  };
  std::vector<std::uint32_t> skewed(256, 0);
  // Here a count of 1 earns about 0.001 of the 1024 states and would round to none. Each of the
  // 255 rare symbols must still get one, which leaves at most 769 for symbol 0.
  skewed[0] = 1000000;
  for (int i = 1; i < 256; ++i) skewed[i] = 1;
  std::vector<std::uint32_t> flat(256, 7);
  std::vector<std::uint32_t> sparse(64, 0);
  sparse[5] = 3, sparse[63] = 1;
  // Shares may not divide evenly: 20 equal symbols over 64 states get 3.2 each, so rounding down
  // leaves four states to hand out. The sum must come to the state count exactly.
  const std::vector<Case> cases = {
      {"one symbol", {0, 0, 9, 0}, 64},
      {"nothing used", std::vector<std::uint32_t>(20, 0), 64},
      {"skewed literals", skewed, 1024},
      {"flat literals", flat, 1024},
      {"sparse distances", sparse, 256},
      {"more symbols used than half the states", std::vector<std::uint32_t>(20, 1), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint16_t> freq(c.counts.size());
    lzfse::normalizeCounts(c.counts, c.states, freq);
    EXPECT_EQ(lzfse::frequencySum(freq), static_cast<std::uint32_t>(c.states));
    // With no symbol used the sum must still fill the table, so some unused symbols get states.
    // The zero check therefore applies only when something was counted.
    const bool anyUsed = std::any_of(c.counts.begin(), c.counts.end(), [](std::uint32_t n) { return n > 0; });
    for (std::size_t i = 0; i < freq.size(); ++i) {
      if (c.counts[i] > 0) {
        EXPECT_GE(freq[i], 1) << i;
      } else if (anyUsed) {
        // Unused symbols cost the least in the header with no states.
        EXPECT_EQ(freq[i], 0) << i;
      }
    }
  }
}

}  // namespace
}  // namespace nimbrel
