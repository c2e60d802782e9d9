// Draws one reel frame (a ReelFrameLayout) with QPainter into an image that wraps the frame's
// memory. The layout's bottom-left, y-up coordinates are turned into the image's top-left rows
// here; the snapshot is drawn upright.
#pragma once

#include <QImage>
#include <optional>

class QPainter;

#include "core/reel/reel_frame_layout.h"

namespace nimbrel {

// Keeps per-clip work between frames, so one painter serves one thread.
class ReelFramePainter {
 public:
  // `snapshot` may be null (the layouts then carry the backdrop). It is converted once to the
  // frames' pixel format, so no frame pays for a conversion.
  explicit ReelFramePainter(const QImage& snapshot = QImage());

  // `target` must be QImage::Format_ARGB32_Premultiplied (B, G, R, A in memory on little-endian
  // machines) and as large as the layout's frame.
  void paint(QImage& target, const ReelFrameLayout& layout);

 private:
  struct GlowKey {
    double width, height, centerY, innerRadius, outerRadius;
    ReelColor background, innerColor, outerColor;
    bool operator==(const GlowKey&) const = default;
  };

  void paintBackdrop(QPainter& painter, const ReelFrameLayout& layout);
  const QImage& glowFor(const GlowKey& key);

  QImage snapshot_;
  bool snapshotOpaque_ = false;  // no alpha channel: it hides whatever is under it
  // The backdrop's glow over the background, rendered once for the clip. The glow only moves
  // sideways, from 0.3 W to 0.7 W, so this image is 0.4 W wider than the frame with the glow
  // centred at 0.7 W, and each frame copies the frame-wide window around its own centre.
  std::optional<GlowKey> glowKey_;
  QImage glow_;
  double glowCenterX_ = 0;
};

}  // namespace nimbrel
