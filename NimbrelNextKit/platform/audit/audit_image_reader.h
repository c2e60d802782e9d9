// Reads a screenshot to audit from a file or from bytes, in any format Qt reads, upright as its
// orientation tag says. Images whose decoded pixels would pass kAuditImageLimitMB are refused
// before they are decoded.
#pragma once

#include <QImage>
#include <QString>

class QIODevice;

namespace nimbrel {

inline constexpr int kAuditImageLimitMB = 256;

// A null image with the reason in `error` when the bytes are not an image Qt can read or the
// image is too large.
QImage readAuditImage(QIODevice& device, QString* error = nullptr);
QImage readAuditImageFile(const QString& path, QString* error = nullptr);

}  // namespace nimbrel
