// Reads a snapshot image for a reel from outside the program (an image file or its bytes), in any
// format Qt reads, upright as its orientation tag says. Images whose decoded pixels would pass
// kReelSnapshotLimitMB are refused before they are decoded.
#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace nimbrel {

inline constexpr int kReelSnapshotLimitMB = 256;

// A null image with the reason in `error` when the bytes are not an image Qt can read.
QImage readReelSnapshot(QIODevice& device, QString* error = nullptr);
QImage readReelSnapshotFile(const QString& path, QString* error = nullptr);

}  // namespace nimbrel
