#include "platform/reel/reel_frame_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace nimbrel {

namespace {

QColor toQColor(const ReelColor& c) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// A layout rectangle (bottom-left origin, y up) in image coordinates (top-left origin, y down),
// with negative sizes turned round the way a y-up drawing context would fill them.
QRectF toImageRect(const ReelRect& r, double frameHeight) {
  return QRectF(r.x, frameHeight - (r.y + r.height), r.width, r.height).normalized();
}

void paintBackdrop(QPainter& painter, const ReelBackdropLayer& b, double H) {
  const QPointF centre(b.centerX, H - b.centerY);
  // Qt's extended radial gradient runs from the focal circle (position 0) to the centre circle
  // (position 1); with both circles around one point that is the inner-to-outer ring. Filling
  // only the ring leaves the inside of the inner circle and the outside of the outer one bare.
  QRadialGradient glow(centre, b.outerRadius, centre, b.innerRadius);
  glow.setColorAt(0, toQColor(b.innerColor));
  glow.setColorAt(1, toQColor(b.outerColor));
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(centre, b.outerRadius, b.outerRadius);
  ring.addEllipse(centre, b.innerRadius, b.innerRadius);
  painter.fillPath(ring, glow);

  QPen pen(toQColor(b.gridColor), b.gridLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  for (const ReelLine& line : b.gridLines) {
    painter.drawLine(QPointF(line.x0, H - line.y), QPointF(line.x1, H - line.y));
  }
  painter.setPen(Qt::NoPen);
}

}  // namespace

ReelFramePainter::ReelFramePainter(const QImage& snapshot) {
  if (!snapshot.isNull()) snapshot_ = snapshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void ReelFramePainter::paint(QImage& target, const ReelFrameLayout& layout) const {
  const double H = layout.frame.height;
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);

  // The background is opaque, so the frame needs no clearing first.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(toImageRect(layout.frame, H), toQColor(layout.background));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  if (layout.snapshot && !snapshot_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(toImageRect(layout.snapshot->rect, H), snapshot_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  } else if (layout.backdrop) {
    paintBackdrop(painter, *layout.backdrop, H);
  }

  painter.fillRect(toImageRect(layout.band, H), toQColor(layout.bandColor));
  painter.fillRect(toImageRect(layout.progressBar, H), toQColor(layout.progressColor));

  QPainterPath badge;
  badge.setFillRule(Qt::WindingFill);
  badge.addRoundedRect(toImageRect(layout.badge, H), layout.badgeCornerRadius, layout.badgeCornerRadius);
  painter.fillPath(badge, toQColor(layout.badgeFill));
  painter.strokePath(badge, QPen(toQColor(layout.badgeStroke), layout.badgeStrokeWidth, Qt::SolidLine,
                                 Qt::FlatCap, Qt::MiterJoin));
}

}  // namespace nimbrel
