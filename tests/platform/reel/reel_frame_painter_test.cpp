// The frame painter against the layout, pixel for pixel before any encoding: the glow copied
// from its per-clip image matches the gradient drawn straight into the frame, and the band, the
// progress bar and the badge land on the rows and columns the layout names.
#include "platform/reel/reel_frame_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdlib>

#include "core/reel/reel_frame_layout.h"

namespace nimbrel {
namespace {

QColor toQColor(const ReelColor& c) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// The backdrop as the layout describes it, drawn the plain way: background, then the gradient
// ring between the two circles.
QImage backdropDrawnStraight(const ReelFrameLayout& layout) {
  const double H = layout.frame.height;
  QImage image(int(layout.frame.width), int(H), QImage::Format_ARGB32_Premultiplied);
  image.fill(toQColor(layout.background));
  const ReelBackdropLayer& b = *layout.backdrop;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(b.centerX, H - b.centerY);
  QRadialGradient glow(centre, b.outerRadius, centre, b.innerRadius);
  glow.setColorAt(0, toQColor(b.innerColor));
  glow.setColorAt(1, toQColor(b.outerColor));
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(centre, b.outerRadius, b.outerRadius);
  ring.addEllipse(centre, b.innerRadius, b.innerRadius);
  painter.fillPath(ring, glow);
  return image;
}

int channelDifference(QRgb a, QRgb b) {
  return std::max(
      {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(ReelFramePainter, GlowCopiedFromItsClipImageMatchesTheGradientDrawnStraight) {
  const ReelCanvas canvas{1080, 1920, 90, {0.08, 0.88, 0.78}, std::nullopt};
  ReelFramePainter painter;
  QImage frame(1080, 1920, QImage::Format_ARGB32_Premultiplied);
  for (const std::int64_t index : {0, 1, 37, 88, 89}) {  // centres on whole and on fractional pixels
    SCOPED_TRACE(index);
    const ReelFrameLayout layout = reelFrameLayout(canvas, index);
    painter.paint(frame, layout);
    const QImage reference = backdropDrawnStraight(layout);
    int worst = 0;
    // Rows between the grid lines (which both would draw alike), above the band.
    for (int y = 0; y < 1920 - 330; y += 7) {
      const double fromBottom = 1920 - y - 0.5;
      bool nearLine = false;
      for (const ReelLine& line : layout.backdrop->gridLines) nearLine |= std::abs(fromBottom - line.y) < 3;
      if (nearLine) continue;
      const QRgb* got = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      const QRgb* want = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
      for (int x = 0; x < 1080; ++x) worst = std::max(worst, channelDifference(got[x], want[x]));
    }
    EXPECT_LE(worst, 2);
  }
}

TEST(ReelFramePainter, BandBarAndBadgeSitWhereTheLayoutPutsThem) {
  const ReelCanvas canvas{1080, 1920, 90, {0.08, 0.88, 0.78}, std::nullopt};
  ReelFramePainter painter;
  QImage frame(1080, 1920, QImage::Format_ARGB32_Premultiplied);
  painter.paint(frame, reelFrameLayout(canvas, 0));
  const auto green = [&](int x, int fromBottom) { return qGreen(frame.pixel(x, 1919 - fromBottom)); };
  // The band is the bottom 320 rows: darker than the backdrop just above it.
  EXPECT_LT(green(1050, 319), green(1050, 320) - 3);
  EXPECT_EQ(green(1050, 0), green(1050, 319));
  // The bar (72, 120, 46.8, 10): full from x 72 to 117, four fifths of column 118, none of 119.
  EXPECT_GT(green(100, 125), 180);
  EXPECT_EQ(green(117, 125), green(100, 125));
  EXPECT_GT(green(118, 125), green(119, 125) + 100);
  EXPECT_LT(green(118, 125), green(117, 125) - 20);
  EXPECT_EQ(green(119, 125), green(1050, 125));
  EXPECT_EQ(green(100, 119), green(1050, 119)) << "the bar starts at y 120";
  EXPECT_EQ(green(100, 130), green(1050, 130)) << "and is 10 rows high";
  // The badge's stroke runs along its left edge (x 72) and its top edge (y 222).
  EXPECT_GT(green(72, 190), green(80, 190) + 60);
  EXPECT_GT(green(240, 222), green(240, 215) + 60);
  EXPECT_NEAR(green(240, 230), green(240, 236), 1) << "nothing of the badge above its edge";
}

// Frames are drawn into recycled buffers that still hold an earlier frame: an opaque snapshot is
// copied over the whole frame without a background fill, so it must reach every pixel, and a
// translucent one must still show over the background.
TEST(ReelFramePainter, SnapshotCoversEveryPixelOfARecycledFrame) {
  struct Case {
    const char* name;
    QSize image;
    QImage::Format format;
  };
  for (const Case& c : {Case{"landscape", {400, 225}, QImage::Format_RGB32},
                        Case{"portrait", {90, 400}, QImage::Format_RGB888},
                        Case{"the frame's own aspect", {54, 96}, QImage::Format_RGB32},
                        Case{"one pixel wide", {1, 500}, QImage::Format_RGB32},
                        Case{"translucent", {160, 90}, QImage::Format_ARGB32}}) {
    SCOPED_TRACE(c.name);
    QImage snapshot(c.image, c.format);
    snapshot.fill(c.format == QImage::Format_ARGB32 ? QColor(255, 255, 255, 64) : QColor(200, 120, 40));
    const ReelCanvas canvas{
        108, 640, 3, {0.08, 0.88, 0.78}, ReelImageSize{c.image.width(), c.image.height()}};
    ReelFramePainter painter(snapshot);
    QImage frame(108, 640, QImage::Format_ARGB32_Premultiplied);
    for (const std::int64_t index : {0, 1, 2}) {
      frame.fill(QColor(255, 0, 255, 0));  // what an earlier frame might have left
      painter.paint(frame, reelFrameLayout(canvas, index));
      int stale = 0;
      for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
          const QRgb p = frame.pixel(x, y);
          if (qAlpha(p) != 255 || (qRed(p) > 250 && qGreen(p) < 5 && qBlue(p) > 250)) ++stale;
        }
      }
      EXPECT_EQ(stale, 0) << "frame " << index;
      if (c.format == QImage::Format_ARGB32) {
        // White at a quarter over the dark background (above the band, which covers the bottom 320 rows).
        EXPECT_NEAR(qRed(frame.pixel(54, 100)), 0.75 * 0.04 * 255 + 0.25 * 255, 3);
      } else {
        EXPECT_EQ(frame.pixel(54, 100), snapshot.pixel(0, 0));
      }
    }
  }
}

}  // namespace
}  // namespace nimbrel
