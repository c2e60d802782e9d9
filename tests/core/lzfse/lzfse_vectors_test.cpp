// The test vectors: streams written by another conforming encoder must decode exactly, and
// our own stream for every input must decode back to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lzfse/lzfse.h"
#include "lzfse_test_util.h"

namespace nimbrel {
namespace {

// The names are file stems, and "zeros_1m" alone has its input built in memory instead of read
// from disk.
const char* const kVectors[] = {"empty",        "one_byte",    "random_8k", "replay_large", "replay_medium",
                                "replay_small", "text_repeat", "tiny_text", "zeros_1m"};

TEST(LzfseVectors, EveryReferenceStreamDecodesExactly) {
  for (const char* name : kVectors) {
    SCOPED_TRACE(name);
    const auto expected = test::vectorInput(name);
    const auto stream = test::vectorStream(name);
    // readFile gives an empty vector when a file can't be opened, so this stops on a missing
    // vector. Even the "empty" input has a stream, since the end marker takes four bytes.
    ASSERT_FALSE(stream.empty());
    LzfseError error{};
    const auto decoded = lzfseDecode(stream, expected.size(), &error);
    ASSERT_TRUE(decoded.has_value()) << describe(error);
    EXPECT_TRUE(*decoded == expected);
  }
}

TEST(LzfseVectors, OurStreamsRoundTripAndUseTheExpectedBlockKinds) {
  for (const char* name : kVectors) {
    SCOPED_TRACE(name);
    const auto input = test::vectorInput(name);
    const auto stream = lzfseEncode(input);
    const auto decoded = lzfseDecode(stream, input.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == input);

    const auto kinds = test::blockKinds(stream);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "bvx$");
    const std::string first = kinds.front();
    if (input.empty()) {
      // With no data blocks, the end marker is both the first and the last kind.
      EXPECT_EQ(kinds.size(), 1u);
    } else if (input.size() < 8) {
      EXPECT_EQ(first, "bvx-");
    } else if (input.size() < 4096) {
      EXPECT_TRUE(first == "bvxn" || first == "bvx-");
    } else if (std::string(name) != "random_8k") {
      // "random_8k" is left out because incompressible data may be stored raw; its size is bounded
      // by a test further down.
      EXPECT_EQ(first, "bvx2");
    }
  }
}

TEST(LzfseVectors, CompressesTheRepetitiveVectorsAboutAsWellAsTheReference) {
  // Loose bounds here; bench/lzfse reports the exact ratios.
  for (const char* name : {"replay_medium", "replay_large", "text_repeat", "zeros_1m"}) {
    SCOPED_TRACE(name);
    const auto input = test::vectorInput(name);
    const auto reference = test::vectorStream(name);
    const auto ours = lzfseEncode(input);
    // Integer arithmetic: a reference of 1000 bytes allows 1050 + 8 = 1058. The 8 spare bytes
    // matter for tiny streams, where five percent rounds down to almost nothing.
    EXPECT_LE(ours.size(), reference.size() * 105 / 100 + 8);
  }
}

TEST(LzfseVectors, IncompressibleDataIsStoredNotExpanded) {
  const auto input = test::vectorInput("random_8k");
  const auto stream = lzfseEncode(input);
  // The 12 bytes are the 8-byte header of one "bvx-" block plus the 4-byte end marker.
  EXPECT_LE(stream.size(), input.size() + 12);
}

}  // namespace
}  // namespace nimbrel
