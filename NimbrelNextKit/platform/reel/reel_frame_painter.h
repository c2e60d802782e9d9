// Draws one reel frame (a ReelFrameLayout) with QPainter into an image that wraps the frame's
// memory. The layout's bottom-left, y-up coordinates are turned into the image's top-left rows
// here; the snapshot is drawn upright.
#pragma once

#include <QImage>

#include "core/reel/reel_frame_layout.h"

namespace nimbrel {

class ReelFramePainter {
 public:
  // `snapshot` may be null (the layouts then carry the backdrop). It is converted once to the
  // frames' pixel format, so no frame pays for a conversion.
  explicit ReelFramePainter(const QImage& snapshot = QImage());

  // `target` must be QImage::Format_ARGB32_Premultiplied (B, G, R, A in memory on little-endian
  // machines) and as large as the layout's frame.
  void paint(QImage& target, const ReelFrameLayout& layout) const;

 private:
  QImage snapshot_;
};

}  // namespace nimbrel
