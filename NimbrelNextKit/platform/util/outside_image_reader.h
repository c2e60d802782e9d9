// Reads an image that comes from outside the program (a file or its bytes: a reel's snapshot, a
// screenshot to audit), in any format Qt reads, upright as its orientation tag says. Images whose
// decoded pixels would pass kOutsideImageLimitMB are refused before they are decoded.
#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace nimbrel {

inline constexpr int kOutsideImageLimitMB = 256;

// A null image with the reason in `error` when the bytes are not an image Qt can read or the
// image is too large.
QImage readOutsideImage(QIODevice& device, QString* error = nullptr);
QImage readOutsideImageFile(const QString& path, QString* error = nullptr);

}  // namespace nimbrel
