#include "platform/reel/reel_snapshot_reader.h"

#include <QImageReader>

namespace nimbrel {

namespace {

QImage readWith(QImageReader& reader, QString* error) {
  // The limit is process-wide in Qt; every reader of outside images here wants the same bound.
  QImageReader::setAllocationLimit(kReelSnapshotLimitMB);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull() && error) *error = reader.errorString();
  return image;
}

}  // namespace

QImage readReelSnapshot(QIODevice& device, QString* error) {
  QImageReader reader(&device);
  return readWith(reader, error);
}

QImage readReelSnapshotFile(const QString& path, QString* error) {
  QImageReader reader(path);
  return readWith(reader, error);
}

}  // namespace nimbrel
