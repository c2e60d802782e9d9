/*
 * Both entry points differ only in how they build the QImageReader and share readWith for the
 * limits and the decoding.
 */
#include "platform/util/outside_image_reader.h"

#include <QImageReader>

namespace nimbrel {

namespace {

QImage readWith(QImageReader& reader, QString* error) {
  // The limit is process-wide in Qt; every reader of outside images in the kit wants this bound.
  QImageReader::setAllocationLimit(kOutsideImageLimitMB);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Four bytes per pixel are assumed, so 8192 x 8192 is exactly 256 MB and still passes. A format
  // that cannot tell its size beforehand skips this check and meets only Qt's allocation limit.
  if (size.isValid() &&
      qint64(size.width()) * size.height() * 4 > qint64(kOutsideImageLimitMB) * 1024 * 1024) {
    if (error) {
      *error = QStringLiteral("the image is %1 x %2 pixels, more than the %3 MB of pixels read from outside")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(kOutsideImageLimitMB);
    }
    return {};
  }
  QImage image = reader.read();
  if (image.isNull() && error) *error = reader.errorString();
  return image;
}

}  // namespace

QImage readOutsideImage(QIODevice& device, QString* error) {
  QImageReader reader(&device);
  return readWith(reader, error);
}

QImage readOutsideImageFile(const QString& path, QString* error) {
  QImageReader reader(path);
  return readWith(reader, error);
}

}  // namespace nimbrel
