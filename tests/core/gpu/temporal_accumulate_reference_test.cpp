// The accumulation kernel's arithmetic on tiny flat frames, against results worked out by hand:
// r = h + (c - h) a, with h clamped to the current 3 × 3 neighbourhood ± 0.04 and a clamped to
// [0.08, 1], written as round(r × 255).
#include "core/gpu/temporal_accumulate_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "allocation_counter.h"

namespace nimbrel {
namespace {

// Two different sides, so swapping width and height would show up; one pixel across is 0.25 in UV.
constexpr std::uint32_t kW = 4;
constexpr std::uint32_t kH = 2;

// Builds an opaque grey frame: each byte starts as `grey`, then every fourth byte, the alpha,
// becomes 255.
std::vector<std::uint8_t> flat(std::uint8_t grey, std::uint32_t w = kW, std::uint32_t h = kH) {
  std::vector<std::uint8_t> c(std::size_t{w} * h * 4, grey);
  for (std::size_t i = 3; i < c.size(); i += 4) c[i] = 255;
  return c;
}

// Each pixel's geometry seen by the previous frame (identity view-projection) `shiftX` pixels
// to the right of where it is now; w = 0 marks no geometry.
std::vector<Vec4f> positions(float shiftX, float w = 1, std::uint32_t width = kW, std::uint32_t height = kH) {
  // Inverts the mapping from clip space to UV, with y flipped because rows count downwards. In a
  // 4-pixel-wide frame, pixel 0 without a shift has its centre at 0.125 and so x = -0.75.
  std::vector<Vec4f> p;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      p.push_back({((static_cast<float>(x) + 0.5f + shiftX) / static_cast<float>(width)) * 2 - 1,
                   1 - ((static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * 2, 0, w});
    }
  }
  return p;
}

// Each case feeds two flat frames to a fresh accumulator: the first becomes the history, the
// second is blended with it. A flat frame makes the neighbourhood's minimum and maximum equal, so
// the clamp range is just the grey level ± 10.2 out of 255. That is why history 100 against 110
// passes unclamped.
TEST(TemporalAccumulateReference, SecondFrameBlendsAsWorkedOutByHand) {
  const Mat4f identity;
  Mat4f wZero;  // clip w = 0 for every point: nothing reprojects
  // The default matrix is the identity; clearing this one element removes the only contribution to
  // clip w.
  wZero.columns[3].w = 0;
  // Each pixel points at the same corner. UV 1 counts as inside the frame, but would index one
  // past the last column unless the lookup is limited to the last pixel.
  const auto corner = std::vector<Vec4f>(kW * kH, Vec4f{1, -1, 0, 1});  // prevUV exactly (1, 1)
  const struct {
    const char* what;
    std::uint8_t first, second;
    float alpha;
    std::vector<Vec4f> position;
    Mat4f firstViewProj;
    std::uint8_t expected;
  } cases[] = {
      {"inside the clamp: (100 + 110) / 2", 100, 110, 0.5f, positions(0), identity, 105},
      {"history 0 clamped up to 200/255 - 0.04: 194.9", 0, 200, 0.5f, positions(0), identity, 195},
      {"history 255 clamped down to 50/255 + 0.04: 55.1", 255, 50, 0.5f, positions(0), identity, 55},
      {"weight 0 counts as 0.08: 100.8", 100, 110, 0.0f, positions(0), identity, 101},
      {"weight 2 counts as 1: the current colour", 100, 110, 2.0f, positions(0), identity, 110},
      {"no geometry: the current colour", 100, 110, 0.5f, positions(0, 0), identity, 110},
      {"clip w not above 0.05: the current colour", 100, 110, 0.5f, positions(0), wZero, 110},
      {"reprojected outside the frame: the current colour", 100, 110, 0.5f, positions(9), identity, 110},
      {"prevUV (1, 1) is inside and reads the last pixel", 100, 110, 0.5f, corner, identity, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporalAccumulatorReference acc;
    const auto first = flat(c.first);
    // The matrix given here is kept for the next call, where it reprojects the positions. Hence
    // `firstViewProj` goes to the first frame, and the wZero case takes effect only in the second.
    const auto reset = acc.accumulate(kW, kH, c.position, first, c.firstViewProj, c.alpha);
    ASSERT_TRUE(reset.accumulated);
    EXPECT_EQ(std::vector<std::uint8_t>(reset.colourBGRA.begin(), reset.colourBGRA.end()), first)
        << "the first frame shows its own colour";
    const auto second = flat(c.second);
    const auto out = acc.accumulate(kW, kH, c.position, second, identity, c.alpha);
    ASSERT_TRUE(out.accumulated);
    for (std::size_t i = 0; i < out.colourBGRA.size(); ++i) {
      // Alpha stays at 255 and is exempt from the expected grey.
      ASSERT_EQ(out.colourBGRA[i], i % 4 == 3 ? 255 : c.expected) << "byte " << i;
    }
  }
}

// Motion is filled on the very first call, when there is no colour history yet. Pixels without
// geometry get zero motion, although their positions carry the same shift.
TEST(TemporalAccumulateReference, MotionIsPreviousMinusCurrentUVEvenOnAResetFrame) {
  TemporalAccumulatorReference acc;
  // One pixel right in a 4-pixel-wide frame: 0.25 in UV.
  const auto out = acc.accumulate(kW, kH, positions(1), flat(80), Mat4f{}, 0.5f);
  ASSERT_EQ(out.motion.size(), kW * kH);
  for (const Vec2f& m : out.motion) EXPECT_EQ(m, (Vec2f{0.25f, 0}));
  TemporalAccumulatorReference other;
  const auto none = other.accumulate(kW, kH, positions(1, 0), flat(80), Mat4f{}, 0.5f);
  ASSERT_EQ(none.motion.size(), kW * kH);
  for (const Vec2f& m : none.motion) EXPECT_EQ(m, (Vec2f{0, 0}));
}

// The history read at prevUV (1, 1) is the last column and row: only that pixel is bright.
TEST(TemporalAccumulateReference, CornerReprojectionReadsTheLastPixelOfTheHistory) {
  TemporalAccumulatorReference acc;
  auto first = flat(10, 3, 2);
  // Pixel (2, 1) starts at byte 20; only its three colour bytes change, and its alpha stays 255.
  for (int k = 0; k < 3; ++k) first[(1 * 3 + 2) * 4 + k] = 90;
  acc.accumulate(3, 2, positions(0, 1, 3, 2), first, Mat4f{}, 0.2f);
  const auto out =
      acc.accumulate(3, 2, std::vector<Vec4f>(6, Vec4f{1, -1, 0, 1}), flat(85, 3, 2), Mat4f{}, 0.2f);
  // 90 lies inside 85/255 ± 0.04: 90 + (85 - 90) × 0.2 = 89 (history 10 would give 77).
  for (std::size_t i = 0; i < out.colourBGRA.size(); ++i) ASSERT_EQ(out.colourBGRA[i], i % 4 == 3 ? 255 : 89);
}

TEST(TemporalAccumulateReference, SizeChangeAndResetStartFromNoHistory) {
  TemporalAccumulatorReference acc;
  acc.accumulate(kW, kH, positions(0), flat(0), Mat4f{}, 0.5f);
  EXPECT_TRUE(acc.hasHistory());
  const auto resized = acc.accumulate(2, 2, positions(0, 1, 2, 2), flat(200, 2, 2), Mat4f{}, 0.5f);
  EXPECT_EQ(std::vector<std::uint8_t>(resized.colourBGRA.begin(), resized.colourBGRA.end()), flat(200, 2, 2));
  acc.reset();
  EXPECT_FALSE(acc.hasHistory());
  const auto afterReset = acc.accumulate(2, 2, positions(0, 1, 2, 2), flat(30, 2, 2), Mat4f{}, 0.5f);
  EXPECT_EQ(std::vector<std::uint8_t>(afterReset.colourBGRA.begin(), afterReset.colourBGRA.end()),
            flat(30, 2, 2));
}

// Frames whose buffers do not match their size are passed through, and allocate nothing.
TEST(TemporalAccumulateReference, MismatchedOrEmptyFramesPassThrough) {
  // The colour buffer keeps its 4 × 2 size in each case, so the declared size or the position
  // count is what disagrees.
  TemporalAccumulatorReference acc;
  const auto colour = flat(50);
  const struct {
    const char* what;
    std::uint32_t w, h;
    std::size_t positionCount;
  } cases[] = {
      {"zero width", 0, kH, kW * kH},
      {"huge size declared", 60000, 60000, kW * kH},
      {"too few positions", kW, kH, kW * kH - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = acc.accumulate(c.w, c.h, std::vector<Vec4f>(c.positionCount, Vec4f{0, 0, 0, 1}), colour,
                                    Mat4f{}, 0.5f);
    EXPECT_FALSE(out.accumulated);
    // The result points at the caller's own buffer instead of a copy, so `colour` has to outlive
    // `out`.
    EXPECT_EQ(out.colourBGRA.data(), colour.data());
    EXPECT_TRUE(out.motion.empty());
  }
}

TEST(TemporalAccumulateReference, FramesOfAnUnchangedSizeAllocateNothing) {
  TemporalAccumulatorReference acc;
  const auto colour = flat(90);
  const auto position = positions(1);
  // The warm-up call sizes the internal buffers. It has to run before the scope opens, as do the
  // two input vectors, or their allocations would be counted.
  acc.accumulate(kW, kH, position, colour, Mat4f{}, 0.5f);
  const testing::AllocationScope scope;
  for (int i = 0; i < 3; ++i) acc.accumulate(kW, kH, position, colour, Mat4f{}, 0.5f);
  EXPECT_EQ(scope.count(), 0u);
}

// Comparisons with NaN are false, so an ordinary clamp to [0.08, 1] cannot be relied on to replace
// it; the weight has to come out as 1, which drops the history.
TEST(TemporalAccumulateReference, NaNWeightShowsTheCurrentColour) {
  EXPECT_EQ(
      makeTemporalReSTIRUniforms(Mat4f{}, 1, 1, std::numeric_limits<float>::quiet_NaN(), true).blendAlpha,
      1.0f);
  // The last argument and the flag have opposite senses: true gives resetHistory 0, false gives 1.
  EXPECT_EQ(makeTemporalReSTIRUniforms(Mat4f{}, 1, 1, 0.3f, true).resetHistory, 0u);
  EXPECT_EQ(makeTemporalReSTIRUniforms(Mat4f{}, 1, 1, 0.3f, false).resetHistory, 1u);
}

}  // namespace
}  // namespace nimbrel
