// The reel receipt's derived values and summary line, and the export's argument ranges.
#include "core/reel/viral_clip_export_receipt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/reel/nimbrel_viral_clip_error.h"

namespace nimbrel {
namespace {

TEST(ViralClipExportReceipt, DerivedValuesAndSummaryLine) {
  // 90 frames at 60 fps last 1.5 seconds, and 102,400 bytes are 100 KB at 1,024 bytes each.
  ViralClipExportReceipt r{"/tmp/Nimbrel_Reel_0123ABCD.mp4", 1080, 1920, 60, 90, 102400, 2.314, "HEVC"};
  EXPECT_DOUBLE_EQ(r.durationSeconds(), 1.5);
  EXPECT_DOUBLE_EQ(r.sizeKB(), 100);
  // Encoding time is rounded to two decimals, so 2.314 shows as 2.31, and the size appears without
  // decimals.
  EXPECT_EQ(receiptLine(r), "1080x1920 \u00B7 60 fps HEVC \u00B7 100 KB (2.31s)");

  r.fileSizeBytes = 612352;  // 598 KB
  r.encodeSeconds = 2.31;
  EXPECT_EQ(receiptLine(r), "1080x1920 \u00B7 60 fps HEVC \u00B7 598 KB (2.31s)");

  r.fps = 0;  // a receipt never divides by zero
  // With fps 0 the divisor counts as 1, which leaves the 90 frames as 90 seconds.
  EXPECT_DOUBLE_EQ(r.durationSeconds(), 90);
}

TEST(NimbrelViralClipError, DescriptionsUsersSee) {
  EXPECT_STREQ(NimbrelViralClipError::writerCreationFailed().what(),
               "Could not initialize hardware video writer.");
  EXPECT_STREQ(NimbrelViralClipError::pixelBufferPoolMissing().what(),
               "Could not allocate hardware pixel buffer pool.");
  EXPECT_EQ(NimbrelViralClipError::finishFailed("No space left on device").description(),
            "Video finalization failed: No space left on device");
  // An empty reason is replaced by "Unknown error", so the sentence doesn't end at the colon.
  EXPECT_EQ(NimbrelViralClipError::finishFailed("").description(),
            "Video finalization failed: Unknown error");
}

TEST(NimbrelViralClipError, ArgumentsOutsideTheirRangesNameTheArgument) {
  // Kept in 64 bits so that kMaxFps + 1 below is a real value, 2147483648, rather than an
  // overflow.
  constexpr std::int64_t kMaxFps = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int64_t width, height, fps, frameCount;
    const char* problem;  // empty when valid
  };
  // The accepted rows sit on the bounds: a 1 x 1 picture, 1 fps, zero frames and the highest fps.
  // Each refused row has a single bad argument, so the message has to name that one.
  const Case cases[] = {
      {1080, 1920, 60, 90, ""},
      {1, 1, 1, 0, ""},
      {1080, 1920, kMaxFps, 2, ""},
      {0, 1920, 60, 90, "Invalid reel argument: width must be positive (got 0)."},
      {-4, 1920, 60, 90, "Invalid reel argument: width must be positive (got -4)."},
      {1080, 0, 60, 90, "Invalid reel argument: height must be positive (got 0)."},
      {1080, 1920, 0, 90, "Invalid reel argument: fps must be from 1 to 2147483647 (got 0)."},
      {1080, 1920, -60, 90, "Invalid reel argument: fps must be from 1 to 2147483647 (got -60)."},
      {1080, 1920, kMaxFps + 1, 90,
       "Invalid reel argument: fps must be from 1 to 2147483647 (got 2147483648)."},
      {1080, 1920, 60, -1, "Invalid reel argument: frameCount must not be negative (got -1)."},
  };
  for (const Case& c : cases) {
    const auto error = reelArgumentError(c.width, c.height, c.fps, c.frameCount);
    if (std::string(c.problem).empty()) {
      // The message is evaluated only when the expectation fails, which is exactly when there is
      // an error to dereference.
      EXPECT_FALSE(error) << error->description();
    } else {
      ASSERT_TRUE(error) << c.problem;
      EXPECT_EQ(error->kind(), NimbrelViralClipError::Kind::invalidArgument);
      EXPECT_EQ(error->description(), c.problem);
    }
  }
}

}  // namespace
}  // namespace nimbrel
