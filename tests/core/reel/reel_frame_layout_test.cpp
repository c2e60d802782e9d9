// Frame geometry of the vertical reel, checked against values worked out by hand for the sheet's
// 1080 x 1920 frame: a clip of one frame and of two, with the backdrop and with a landscape and
// a portrait snapshot.
#include "core/reel/reel_frame_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace nimbrel {
namespace {

// Rectangles and positions are products such as 0.3 x 1080 in doubles, so they are compared within
// this margin. Colours and fixed sizes are compared exactly.
constexpr double kTolerance = 1e-9;

void expectRect(const ReelRect& actual, const ReelRect& expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
  EXPECT_NEAR(actual.width, expected.width, kTolerance);
  EXPECT_NEAR(actual.height, expected.height, kTolerance);
}

// Leaving out the snapshot selects the backdrop. The colour 0.08, 0.88, 0.78 passed here comes
// back in the glow, grid lines, progress bar and badge, each time with its own alpha.
ReelCanvas portraitCanvas(std::int64_t frameCount, std::optional<ReelImageSize> snapshot = std::nullopt) {
  return {1080, 1920, frameCount, {0.08, 0.88, 0.78}, snapshot};
}

// Progress is the index divided by one less than the frame count: frame 45 of 91 gives 45 / 90 =
// 0.5. Counts of 0 and 1 leave no positive divisor and give 0.
TEST(ReelFrameLayout, ProgressRunsFromZeroOnTheFirstFrameToOneOnTheLast) {
  struct Case {
    std::int64_t index, frameCount;
    double progress;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{0, 2, 0}, Case{1, 2, 1}, Case{0, 90, 0},
                        Case{45, 91, 0.5}, Case{89, 90, 1}}) {
    EXPECT_DOUBLE_EQ(reelProgress(c.index, c.frameCount), c.progress) << c.index << " of " << c.frameCount;
  }
}

TEST(ReelFrameLayout, BackdropGlowDriftsAcrossAndTheBarGrows) {
  struct Case {
    const char* name;
    std::int64_t frameCount, index;
    double centerX, barWidth;
  };
  // The glow's centre is 1080 x (0.3 + 0.4 x progress). The full bar is 936 wide, the frame less
  // 72 on both sides, and never narrower than 46.8, a twentieth of that. Frame 1 of 4 has progress
  // 1/3, hence centre 468 and bar 312.
  const Case cases[] = {
      {"single frame", 1, 0, 0.3 * 1080, 46.8}, {"first of two", 2, 0, 0.3 * 1080, 46.8},
      {"last of two", 2, 1, 0.7 * 1080, 936},   {"first of ninety", 90, 0, 324, 46.8},
      {"last of ninety", 90, 89, 756, 936},     {"one third in", 4, 1, 1080 * (0.3 + 0.4 / 3), 312},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReelFrameLayout layout = reelFrameLayout(portraitCanvas(c.frameCount), c.index);
    // Stops the test before the optional is dereferenced below. Exactly one of backdrop and
    // snapshot is expected to be set.
    ASSERT_TRUE(layout.backdrop);
    EXPECT_FALSE(layout.snapshot);
    const ReelBackdropLayer& b = *layout.backdrop;
    EXPECT_NEAR(b.centerX, c.centerX, kTolerance);
    // 1056 is 0.55 of the frame height, and the outer radius 918 is 0.85 of its width.
    EXPECT_NEAR(b.centerY, 1056, kTolerance);
    EXPECT_EQ(b.innerRadius, 40);
    EXPECT_NEAR(b.outerRadius, 918, kTolerance);
    EXPECT_EQ(b.innerColor, (ReelColor{0.08, 0.88, 0.78, 0.52}));
    EXPECT_EQ(b.outerColor, (ReelColor{0.04, 0.07, 0.12, 0}));
    // The first grid line sits at 0.15 of the height and the last one eleven steps of 115.2 below
    // it, at 1555.2. Each line stops 80 short of both side edges.
    EXPECT_NEAR(b.gridLines.front().y, 288, kTolerance);
    EXPECT_NEAR(b.gridLines.back().y, 288 + 11 * 115.2, kTolerance);
    for (const ReelLine& line : b.gridLines) {
      EXPECT_EQ(line.x0, 80);
      EXPECT_EQ(line.x1, 1000);
    }
    EXPECT_EQ(b.gridColor, (ReelColor{0.08, 0.88, 0.78, 0.25}));
    EXPECT_EQ(b.gridLineWidth, 2);
    expectRect(layout.progressBar, {72, 120, c.barWidth, 10});
  }
}

TEST(ReelFrameLayout, SnapshotIsZoomedToCoverTheFrameAndPanned) {
  // Zoom is 1 + 0.09 x progress, and the share of the horizontal overflow placed off the left edge
  // moves from 0.45 to 0.55. For the landscape picture on the first frame, 1080 - 3413.33 =
  // -2333.33, times 0.45 gives x = -1050. Vertically the overflow is halved: (1920 - 2092.8) / 2 =
  // -86.4 at full zoom.
  struct Case {
    const char* name;
    ReelImageSize image;
    std::int64_t frameCount, index;
    double zoom;
    ReelRect rect;
  };
  // Landscape 1920 x 1080 (aspect 16/9) is wider than the frame: it fills the zoomed height and
  // pans over its horizontal overflow. Portrait 1000 x 2500 (aspect 0.4) is taller: it fills the
  // zoomed width, stays vertically centred, and pans over the zoom overflow only.
  const Case cases[] = {
      {"landscape, single frame",
       {1920, 1080},
       1,
       0,
       1,
       {(1080 - 1920 * 16.0 / 9) * 0.45, 0, 1920 * 16.0 / 9, 1920}},
      {"landscape, first of two", {1920, 1080}, 2, 0, 1, {-1050, 0, 3413.333333333333, 1920}},
      {"landscape, last of two",
       {1920, 1080},
       2,
       1,
       1.09,
       {(1080 - 1.09 * 1920 * 16.0 / 9) * 0.55, -86.4, 1.09 * 1920 * 16.0 / 9, 2092.8}},
      {"portrait, single frame", {1000, 2500}, 1, 0, 1, {0, -390, 1080, 2700}},
      {"portrait, first of two", {1000, 2500}, 2, 0, 1, {0, -390, 1080, 2700}},
      {"portrait, last of two", {1000, 2500}, 2, 1, 1.09, {-53.46, -511.5, 1177.2, 2943}},
      {"same aspect as the frame", {540, 960}, 2, 1, 1.09, {-53.46, -86.4, 1177.2, 2092.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReelFrameLayout layout = reelFrameLayout(portraitCanvas(c.frameCount, c.image), c.index);
    ASSERT_TRUE(layout.snapshot);
    EXPECT_FALSE(layout.backdrop);
    EXPECT_NEAR(layout.snapshot->zoom, c.zoom, kTolerance);
    expectRect(layout.snapshot->rect, c.rect);
    // Covering: no edge of the picture is left uncovered.
    const ReelRect& r = layout.snapshot->rect;
    // The margin is needed because an unzoomed portrait picture meets the side edges exactly,
    // where rounding could land on either side.
    EXPECT_LE(r.x, 1e-9);
    EXPECT_LE(r.y, 1e-9);
    EXPECT_GE(r.x + r.width, 1080 - 1e-9);
    EXPECT_GE(r.y + r.height, 1920 - 1e-9);
  }
}

TEST(ReelFrameLayout, FixedLayersAreTheSameOnEveryFrame) {
  // Runs with the backdrop and with a snapshot, on the first, a middle and the last of 90 frames,
  // so a fixed layer that came to depend on progress or on the picture would fail.
  for (const auto snapshot : {std::optional<ReelImageSize>{}, std::optional<ReelImageSize>{{1920, 1080}}}) {
    for (const std::int64_t index : {0, 45, 89}) {
      const ReelFrameLayout layout = reelFrameLayout(portraitCanvas(90, snapshot), index);
      expectRect(layout.frame, {0, 0, 1080, 1920});
      EXPECT_EQ(layout.background, (ReelColor{0.04, 0.06, 0.10, 1}));
      expectRect(layout.band, {0, 0, 1080, 320});
      EXPECT_EQ(layout.bandColor, (ReelColor{0.02, 0.04, 0.07, 0.72}));
      EXPECT_EQ(layout.progressColor, (ReelColor{0.08, 0.88, 0.78, 0.92}));
      // The badge starts at the same 72 as the progress bar, and its corner radius of 32 is half
      // its height, which makes the ends round.
      expectRect(layout.badge, {72, 158, 340, 64});
      EXPECT_EQ(layout.badgeCornerRadius, 32);
      EXPECT_EQ(layout.badgeFill, (ReelColor{0.08, 0.88, 0.78, 0.22}));
      EXPECT_EQ(layout.badgeStroke, (ReelColor{0.08, 0.88, 0.78, 0.85}));
      EXPECT_EQ(layout.badgeStrokeWidth, 2.5);
    }
  }
}

TEST(ReelFrameLayout, SnapshotWithoutPixelsFallsBackToTheBackdrop) {
  // A zero width or height leaves no usable aspect ratio for the covering calculation, so either
  // one alone is enough to select the backdrop.
  for (const ReelImageSize empty : {ReelImageSize{0, 0}, ReelImageSize{0, 100}, ReelImageSize{100, 0}}) {
    const ReelFrameLayout layout = reelFrameLayout(portraitCanvas(2, empty), 1);
    EXPECT_FALSE(layout.snapshot);
    EXPECT_TRUE(layout.backdrop);
  }
}

}  // namespace
}  // namespace nimbrel
