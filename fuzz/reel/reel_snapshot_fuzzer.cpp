// Any bytes as a reel's snapshot image: read as the reel command reads a snapshot file, then,
// when they decode, zoomed and panned into the first and the last frame of a small reel. Images of
// any size and aspect (one pixel wide, thousands tall) must draw without a crash or a runaway
// allocation.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <cstdint>

#include "core/reel/reel_frame_layout.h"
#include "platform/reel/reel_frame_painter.h"
#include "platform/util/outside_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The image decoders report every broken input as a warning; a fuzzing run has no use for them.
  static const auto quiet =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  (void)quiet;
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  const QImage snapshot = nimbrel::readOutsideImage(device);
  if (snapshot.isNull()) return 0;

  nimbrel::ReelCanvas canvas{
      72, 128, 3, {0.08, 0.88, 0.78}, nimbrel::ReelImageSize{snapshot.width(), snapshot.height()}};
  nimbrel::ReelFramePainter painter(snapshot);
  QImage frame(72, 128, QImage::Format_ARGB32_Premultiplied);
  for (const std::int64_t index : {0, 2}) {
    const nimbrel::ReelFrameLayout layout = nimbrel::reelFrameLayout(canvas, index);
    if (!layout.snapshot) __builtin_trap();  // a decoded image always has pixels to pan over
    painter.paint(frame, layout);
  }
  // The background is opaque and the snapshot is drawn over all of it: no pixel stays clear.
  for (int y = 0; y < frame.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
      if (qAlpha(row[x]) != 255) __builtin_trap();
    }
  }
  return 0;
}
