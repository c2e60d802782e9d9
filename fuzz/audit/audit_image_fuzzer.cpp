// Any bytes as a screenshot to audit: read as the audit command reads an image file, then, when
// they decode, measured and (up to a megapixel, to keep each input quick) read for text. Every
// figure of the report must stay in its range, whatever the image's size, format or content.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"
#include "platform/audit/tesseract_text_recognizer.h"
#include "platform/util/outside_image_reader.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool percent(double v) {
  return v >= 0 && v <= 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  // The image decoders report every broken input as a warning; a fuzzing run has no use for them.
  static const auto quiet =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  (void)quiet;
  static const std::unique_ptr<TesseractTextRecognizer> recognizer = TesseractTextRecognizer::open();
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  const QImage image = readOutsideImage(device);
  if (image.isNull()) return 0;

  const PhotorealismAuditMetrics m = NimbrelRealismAndOCRGate::auditPhotorealism(image, 2);
  check(m.width == image.width() && m.height == image.height());
  check(percent(m.blowoutPercent) && percent(m.crushedBlackPercent) && percent(m.magentaErrorPercent));
  check(m.meanLuminance >= 0 && m.meanLuminance <= 1 && m.dynamicRange >= 0 && m.dynamicRange <= 1);
  check(std::isfinite(m.sobelSharpness) && m.sobelSharpness >= 0);

  if (!recognizer || qint64(image.width()) * image.height() > 1024 * 1024) return 0;
  const VisionOCRAuditReport ocr = NimbrelRealismAndOCRGate::auditVisionOCR(image, *recognizer);
  check(ocr.recognizedTokenCount >= 0 && ocr.overlapPairs >= 0 && ocr.safeAreaViolations >= 0);
  check(ocr.safeAreaViolations <= ocr.recognizedTokenCount);
  const FullAppRealismReport report = NimbrelRealismAndOCRGate::fullAppRealismReport("fuzz", m, ocr, 2);
  check(report.realismScoreOutOf100 >= 0 && report.realismScoreOutOf100 <= 100);
  return 0;
}
