/*
 * Connects Qt images to the audit code: one audit scales the image down to a small sample and
 * measures its pixels, the other has a recognizer read its text. The full audit runs both on the
 * same image and merges the results.
 */
#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"

#include <span>
#include <utility>

#include "platform/audit/bounded_smooth_scale.h"

namespace nimbrel::NimbrelRealismAndOCRGate {

PhotorealismAuditMetrics auditPhotorealism(const QImage& image, double maxBlowoutPercent) {
  const SampleSize sample = photorealismSampleSize(image.width(), image.height());
  // Qt's smooth scaling averages every source pixel under each sample pixel.
  const QImage scaled = boundedSmoothScaled(image, QSize(sample.width, sample.height))
                            .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  std::span<const std::uint8_t> rgba;
  // The pixels are passed as one flat run, so rows must follow each other without padding.
  // Otherwise the span stays empty.
  if (!scaled.isNull() && scaled.bytesPerLine() == qsizetype(sample.width) * 4) {
    rgba = {scaled.constBits(), static_cast<std::size_t>(scaled.sizeInBytes())};
  }
  return measureSampledPixels(image.width(), image.height(), sample, rgba, maxBlowoutPercent);
}

VisionOCRAuditReport auditVisionOCR(const QImage& image, TesseractTextRecognizer& recognizer) {
  bool usedFastFallback = false;
  auto lines = recognizer.recognize(image, TesseractTextRecognizer::Level::fast);
  // Only a failed reading triggers the second attempt; a successful one that found no lines is
  // kept. The flag stays set even if the accurate reading fails too.
  if (!lines) {
    usedFastFallback = true;
    lines = recognizer.recognize(image, TesseractTextRecognizer::Level::accurate);
  }
  return auditRecognizedLines(lines ? *lines : std::vector<RecognizedTextLine>{}, usedFastFallback);
}

FullAppRealismReport runFullAudit(std::string appName, const QImage& image, double maxBlowoutPercent,
                                  TesseractTextRecognizer& recognizer) {
  const PhotorealismAuditMetrics photorealism = auditPhotorealism(image, maxBlowoutPercent);
  const VisionOCRAuditReport ocr = auditVisionOCR(image, recognizer);
  return fullAppRealismReport(std::move(appName), photorealism, ocr, maxBlowoutPercent);
}

}  // namespace nimbrel::NimbrelRealismAndOCRGate
