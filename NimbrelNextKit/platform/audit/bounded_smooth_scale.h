// Qt's smooth (area-averaging) scaling with memory that stays bounded for any source: Qt
// converts a source in most formats to 32-bit pixels as a whole first, which for a very large
// image would be a second full copy; such sources are reduced a band of rows at a time.
#pragma once

#include <QImage>
#include <QSize>

namespace nimbrel {

// `image` scaled to exactly `target` (aspect ratio ignored) with Qt::SmoothTransformation, in
// 32-bit RGB (premultiplied ARGB when it has alpha). A null image for a null source or an
// empty target.
QImage boundedSmoothScaled(const QImage& image, QSize target);

}  // namespace nimbrel
