#include "platform/reel/reel_frame_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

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

// The glow drawn straight into the frame: Qt's extended radial gradient runs from the focal
// circle (position 0) to the centre circle (position 1), which around one point is the
// inner-to-outer ring. Filling only the ring leaves the inside of the inner circle and the
// outside of the outer one bare.
void paintGlowDirectly(QPainter& painter, const ReelBackdropLayer& b, double H) {
  const QPointF centre(b.centerX, H - b.centerY);
  QRadialGradient glow(centre, b.outerRadius, centre, b.innerRadius);
  glow.setColorAt(0, toQColor(b.innerColor));
  glow.setColorAt(1, toQColor(b.outerColor));
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(centre, b.outerRadius, b.outerRadius);
  ring.addEllipse(centre, b.innerRadius, b.innerRadius);
  painter.fillPath(ring, glow);
}

void paintGrid(QPainter& painter, const ReelBackdropLayer& b, double H) {
  painter.setPen(QPen(toQColor(b.gridColor), b.gridLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  for (const ReelLine& line : b.gridLines) {
    painter.drawLine(QPointF(line.x0, H - line.y), QPointF(line.x1, H - line.y));
  }
  painter.setPen(Qt::NoPen);
}

}  // namespace

ReelFramePainter::ReelFramePainter(const QImage& snapshot) {
  if (snapshot.isNull()) return;
  snapshot_ = snapshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  snapshotOpaque_ = !snapshot.hasAlphaChannel();
}

const QImage& ReelFramePainter::glowFor(const GlowKey& key) {
  if (glowKey_ == key) return glow_;
  glowKey_ = key;
  const int width = static_cast<int>(std::ceil(key.width * 1.4));
  const int height = static_cast<int>(key.height);
  glow_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  if (glow_.isNull()) return glow_;
  glowCenterX_ = 0.7 * key.width;
  glow_.fill(toQColor(key.background));
  // Inside the inner circle the gradient keeps its inner colour here; each frame cuts the bare
  // disc out again at its exact centre, so this image holds nothing but smooth colour.
  const QPointF centre(glowCenterX_, key.height - key.centerY);
  QRadialGradient glow(centre, key.outerRadius, centre, key.innerRadius);
  glow.setColorAt(0, toQColor(key.innerColor));
  glow.setColorAt(1, toQColor(key.outerColor));
  QPainter painter(&glow_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  QPainterPath disc;
  disc.addEllipse(centre, key.outerRadius, key.outerRadius);
  painter.fillPath(disc, glow);
  return glow_;
}

void ReelFramePainter::paintBackdrop(QPainter& painter, const ReelFrameLayout& layout) {
  const ReelBackdropLayer& b = *layout.backdrop;
  const double W = layout.frame.width;
  const double H = layout.frame.height;
  const GlowKey key{W,           H, b.centerY, b.innerRadius, b.outerRadius, layout.background, b.innerColor,
                    b.outerColor};
  const double shift = 0.7 * W - b.centerX;  // where the frame's window starts in the glow image
  const bool cacheable = layout.background.alpha >= 1 && shift >= 0 && shift <= 0.4 * W &&
                         b.innerRadius >= 0 && W <= 32768 && H <= 32768;
  const QImage* glow = cacheable ? &glowFor(key) : nullptr;
  if (!glow || glow->isNull()) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(toImageRect(layout.frame, H), toQColor(layout.background));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintGlowDirectly(painter, b, H);
    paintGrid(painter, b, H);
    return;
  }
  // The window starts at a whole pixel: the glow is smooth to well under a level per half pixel,
  // and the one sharp edge, the bare inner disc, is drawn at the exact centre below.
  const int from = std::clamp(static_cast<int>(std::lround(shift)), 0, glow->width() - static_cast<int>(W));
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), *glow, QRect(from, 0, static_cast<int>(W), static_cast<int>(H)));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setBrush(toQColor(layout.background));
  painter.drawEllipse(QPointF(b.centerX, H - b.centerY), b.innerRadius, b.innerRadius);
  painter.setBrush(Qt::NoBrush);
  paintGrid(painter, b, H);
}

void ReelFramePainter::paint(QImage& target, const ReelFrameLayout& layout) {
  const double H = layout.frame.height;
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);

  if (layout.backdrop) {
    paintBackdrop(painter, layout);
  } else {
    const bool drawSnapshot = layout.snapshot && !snapshot_.isNull();
    // The snapshot's rectangle always covers the frame, so an opaque snapshot hides the
    // background completely and is copied over it without the fill or any blending. The
    // background is opaque too, so the frame never needs clearing first.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!(drawSnapshot && snapshotOpaque_)) {
      painter.fillRect(toImageRect(layout.frame, H), toQColor(layout.background));
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (drawSnapshot) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(toImageRect(layout.snapshot->rect, H), snapshot_);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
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
