// Reads the text lines of an image with Tesseract 5's LSTM engine and its English model, with
// no dictionary of any kind, so what is drawn is read as drawn and never corrected towards
// words. The model is loaded once per recognizer; a recognizer is used by one thread at a time.
#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audit/nimbrel_realism_and_ocr_gate.h"

namespace tesseract {
class TessBaseAPI;
}

namespace nimbrel {

class TesseractTextRecognizer {
 public:
  // How hard to look. Tesseract has one engine here (the LSTM model) and no speed setting of
  // its own, so the two levels differ in what it is given. `fast` reads the image as it is,
  // with automatic page layout: one pass at the image's own size, the cheapest full reading.
  // `accurate` is the retry and costs about four times as much: the image enlarged 2x, so small
  // labels get more of the pixel height the model reads best, and the page layout for sparse
  // text, which looks for scattered labels without assuming blocks and columns.
  enum class Level { fast, accurate };

  // The folder the English model is looked up in: TESSDATA_PREFIX when set, else Debian's
  // Tesseract 5 data folder.
  static std::string dataFolder();

  // A recognizer with the English model loaded, or nothing with the reason in `error` (for
  // example a missing eng.traineddata).
  static std::unique_ptr<TesseractTextRecognizer> open(std::string* error = nullptr);

  ~TesseractTextRecognizer();
  TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
  TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

  // The lines read, in Tesseract's reading order, as read (untrimmed), with boxes normalised
  // to the whole image (origin bottom left); lines lower than the gate's minimum text height
  // are left out. Nothing when the recognition failed (an image with no pixels, or one
  // Tesseract refuses). Images larger than 8.3 megapixels are read at that size.
  std::optional<std::vector<NimbrelRealismAndOCRGate::RecognizedTextLine>> recognize(const QImage& image,
                                                                                     Level level);

 private:
  explicit TesseractTextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api);
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace nimbrel
