#include "platform/audit/bounded_smooth_scale.h"

#include <algorithm>
#include <cstring>

namespace nimbrel {

namespace {

// Sources up to this size are scaled in one piece even when Qt has to convert them first.
constexpr qint64 kWholeImagePixels = 16 * 1024 * 1024;
// About how many source pixels one band holds when a larger source is reduced in bands.
constexpr qint64 kBandPixels = 4 * 1024 * 1024;

bool scalesWithoutConversion(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QImage::Format scaledFormat(const QImage& image) {
  return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

}  // namespace

QImage boundedSmoothScaled(const QImage& image, QSize target) {
  if (image.isNull() || target.isEmpty()) return {};
  const QImage::Format format = scaledFormat(image);
  const qint64 pixels = qint64(image.width()) * image.height();
  if (scalesWithoutConversion(image.format()) || pixels <= kWholeImagePixels) {
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(format);
  }

  // Reduce to at most four times the target on each axis first. Every reduced row averages
  // exactly `factor` whole source rows of one band, so the bands join without a seam.
  const int width = image.width(), height = image.height();
  const int reducedWidth = std::min(width, target.width() * 4);
  const int factor = std::max(1, (height + target.height() * 4 - 1) / (target.height() * 4));
  const int reducedHeight = (height + factor - 1) / factor;
  QImage reduced(reducedWidth, reducedHeight, format);
  if (reduced.isNull()) return {};
  const int rowsPerBand = static_cast<int>(std::max<qint64>(1, kBandPixels / (qint64(width) * factor)));
  for (int row = 0; row < reducedHeight; row += rowsPerBand) {
    const int rows = std::min(rowsPerBand, reducedHeight - row);
    const int sourceTop = row * factor;
    const int sourceRows = std::min(rows * factor, height - sourceTop);
    const QImage band = image.copy(0, sourceTop, width, sourceRows)
                            .convertToFormat(format)
                            .scaled(reducedWidth, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (band.isNull()) return {};
    const auto bytes = static_cast<std::size_t>(reducedWidth) * 4;
    for (int y = 0; y < rows; ++y) std::memcpy(reduced.scanLine(row + y), band.constScanLine(y), bytes);
  }
  return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace nimbrel
