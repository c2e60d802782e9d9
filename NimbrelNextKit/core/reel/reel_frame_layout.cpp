/*
 * Computes the layout of one reel frame purely from the canvas and the frame index, so frames can
 * be laid out in any order. The index becomes a progress value, which drives the snapshot's zoom
 * and pan or the backdrop's glow, as well as the progress bar; band and badge stay fixed.
 */
#include "core/reel/reel_frame_layout.h"

#include <algorithm>

namespace nimbrel {

namespace {

ReelColor accent(const ReelCanvas& canvas, double alpha) {
  return {canvas.accentRGB[0], canvas.accentRGB[1], canvas.accentRGB[2], alpha};
}

// A slow push-in (zoom 1 to 1.09) with a pan from 45 % to 55 % of the horizontal overflow. The
// image is scaled to cover the frame along its tighter side, so no edge ever shows.
ReelSnapshotLayer snapshotLayer(double W, double H, ReelImageSize size, double p) {
  const double zoom = 1 + 0.09 * p;
  const double a =
      static_cast<double>(size.width) / static_cast<double>(std::max<std::int64_t>(size.height, 1));
  const double f = W / H;
  double drawnWidth;
  double drawnHeight;
  // An image relatively wider than the frame is fitted by height and overflows sideways, otherwise
  // the reverse. A 1920x1080 image in a 1080x1920 frame starts at about 3413 by 1920.
  if (f < a) {
    drawnHeight = zoom * H;
    drawnWidth = zoom * H * a;
  } else {
    drawnWidth = zoom * W;
    drawnHeight = zoom * W / a;
  }
  // The drawn size is at least the frame's, so both differences are zero or negative and the
  // offsets move the image left and down. In that example x starts at -1050.
  const double x = (W - drawnWidth) * (0.45 + 0.1 * p);
  const double y = (H - drawnHeight) * 0.5;
  return {zoom, {x, y, drawnWidth, drawnHeight}};
}

// The glow drifts from 0.3 W to 0.7 W over the clip, over twelve evenly spaced grid lines.
ReelBackdropLayer backdropLayer(const ReelCanvas& canvas, double W, double H, double p) {
  ReelBackdropLayer layer;
  layer.centerX = W * (0.3 + 0.4 * p);
  layer.centerY = 0.55 * H;
  layer.innerRadius = 40;
  layer.outerRadius = 0.85 * W;
  layer.innerColor = accent(canvas, 0.52);
  layer.outerColor = {0.04, 0.07, 0.12, 0};
  for (std::size_t k = 0; k < layer.gridLines.size(); ++k) {
    // Lines run from 0.15 H up to 0.81 H, inset 80 pixels at both sides.
    layer.gridLines[k] = {80, W - 80, 0.15 * H + static_cast<double>(k) * 0.06 * H};
  }
  layer.gridColor = accent(canvas, 0.25);
  layer.gridLineWidth = 2;
  return layer;
}

}  // namespace

double reelProgress(std::int64_t index, std::int64_t frameCount) {
  // The lower bound of 1 avoids dividing by zero for a clip of one frame, whose index 0 gives 0.
  // With five frames, index 2 gives 0.5.
  return static_cast<double>(index) / static_cast<double>(std::max<std::int64_t>(frameCount - 1, 1));
}

ReelFrameLayout reelFrameLayout(const ReelCanvas& canvas, std::int64_t index) {
  const double W = static_cast<double>(canvas.width);
  const double H = static_cast<double>(canvas.height);
  const double p = reelProgress(index, canvas.frameCount);

  ReelFrameLayout layout;
  layout.progress = p;
  layout.frame = {0, 0, W, H};
  layout.background = {0.04, 0.06, 0.10, 1};
  const auto& size = canvas.snapshotSize;
  // Exactly one of snapshot and backdrop is set, so a painter can tell from that which to draw.
  if (size && size->width > 0 && size->height > 0) {
    layout.snapshot = snapshotLayer(W, H, *size, p);
  } else {
    layout.backdrop = backdropLayer(canvas, W, H, p);
  }
  layout.band = {0, 0, W, 320};
  layout.bandColor = {0.02, 0.04, 0.07, 0.72};
  // At least 5 % of the track is filled, so the bar is visible from the first frame. At W = 1080
  // the track is 936 wide and the bar starts at 46.8.
  layout.progressBar = {72, 120, std::max(p, 0.05) * (W - 144), 10};
  layout.progressColor = accent(canvas, 0.92);
  layout.badge = {72, 158, 340, 64};
  // Half the badge's height of 64, which makes its ends semicircles.
  layout.badgeCornerRadius = 32;
  layout.badgeFill = accent(canvas, 0.22);
  layout.badgeStroke = accent(canvas, 0.85);
  layout.badgeStrokeWidth = 2.5;
  return layout;
}

}  // namespace nimbrel
