// What one frame of a vertical reel shows, as plain numbers: the zoom-and-pan rectangle of the
// snapshot (or, without one, the accent backdrop's glow and grid), the dark lower band, the
// progress bar and the edged badge. Coordinates are pixels with the origin at the bottom-left
// corner of the picture and y growing upwards; a painter turns them into drawing calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nimbrel {

struct ReelColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  bool operator==(const ReelColor&) const = default;
};

struct ReelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const ReelRect&) const = default;
};

// A horizontal stroke from (x0, y) to (x1, y).
struct ReelLine {
  double x0 = 0;
  double x1 = 0;
  double y = 0;

  bool operator==(const ReelLine&) const = default;
};

// Pixel size of the snapshot a reel pans over.
struct ReelImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const ReelImageSize&) const = default;
};

// Everything about a reel that the frames depend on.
struct ReelCanvas {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t frameCount = 0;
  std::array<double, 3> accentRGB{};
  // Absent, or with a zero side, the frames show the backdrop instead.
  std::optional<ReelImageSize> snapshotSize;
};

// The snapshot scaled into `rect` (drawn once, not tiled); it always covers the frame.
struct ReelSnapshotLayer {
  double zoom = 1;
  ReelRect rect;

  bool operator==(const ReelSnapshotLayer&) const = default;
};

// A glow and a ruled grid in the accent colour. The glow is a radial gradient between two
// circles around one centre: `innerColor` on the inner circle, `outerColor` on the outer one,
// nothing painted inside the inner circle or beyond the outer one.
struct ReelBackdropLayer {
  double centerX = 0;
  double centerY = 0;
  double innerRadius = 0;
  double outerRadius = 0;
  ReelColor innerColor;
  ReelColor outerColor;
  std::array<ReelLine, 12> gridLines{};
  ReelColor gridColor;
  double gridLineWidth = 0;

  bool operator==(const ReelBackdropLayer&) const = default;
};

// Layers in painting order: background, snapshot or backdrop, band, progress bar, badge (filled,
// then stroked along its edge).
struct ReelFrameLayout {
  double progress = 0;  // 0 on the first frame, 1 on the last
  ReelRect frame;
  ReelColor background;
  std::optional<ReelSnapshotLayer> snapshot;
  std::optional<ReelBackdropLayer> backdrop;
  ReelRect band;
  ReelColor bandColor;
  ReelRect progressBar;
  ReelColor progressColor;
  ReelRect badge;
  double badgeCornerRadius = 0;
  ReelColor badgeFill;
  ReelColor badgeStroke;
  double badgeStrokeWidth = 0;

  bool operator==(const ReelFrameLayout&) const = default;
};

// Progress of frame `index`: index / max(frameCount - 1, 1).
double reelProgress(std::int64_t index, std::int64_t frameCount);

ReelFrameLayout reelFrameLayout(const ReelCanvas& canvas, std::int64_t index);

}  // namespace nimbrel
