#include "platform/audit/tesseract_text_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/audit/bounded_smooth_scale.h"

namespace nimbrel {

namespace {

constexpr char kLanguage[] = "eng";
constexpr char kDebianDataFolder[] = "/usr/share/tesseract-ocr/5/tessdata";
// The largest image read as it is (a 4K screenshot), and the largest the 2x retry enlarges to.
constexpr double kMaxFastPixels = 3840.0 * 2160.0;
constexpr double kMaxAccuratePixels = 2 * kMaxFastPixels;

// The size an image is read at: its own (at most kMaxFastPixels), or for the retry twice that
// on each axis (at most kMaxAccuratePixels).
QSize readingSize(QSize size, TesseractTextRecognizer::Level level) {
  const double pixels = double(size.width()) * double(size.height());
  double scale = pixels > kMaxFastPixels ? std::sqrt(kMaxFastPixels / pixels) : 1.0;
  if (level == TesseractTextRecognizer::Level::accurate) {
    scale *= std::min(2.0, std::sqrt(kMaxAccuratePixels / (pixels * scale * scale)));
  }
  if (scale == 1.0) return size;
  return QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
}

}  // namespace

std::string TesseractTextRecognizer::dataFolder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  return prefix && *prefix ? std::string(prefix) : std::string(kDebianDataFolder);
}

std::unique_ptr<TesseractTextRecognizer> TesseractTextRecognizer::open(std::string* error) {
  const std::string folder = dataFolder();
  const std::filesystem::path model =
      std::filesystem::path(folder) / (std::string(kLanguage) + ".traineddata");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(model, ec)) {
    if (error) {
      *error = "Tesseract's English model " + model.string() +
               " is missing; install tesseract-ocr-eng or set TESSDATA_PREFIX to the folder that holds "
               "eng.traineddata";
    }
    return nullptr;
  }
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // Dictionaries are chosen when the model loads, so they are switched off here rather than
  // afterwards. Tesseract's own messages ("Estimating resolution ...") go nowhere: a failed
  // recognition is reported by its result.
  const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                                          "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg",
                                          "debug_file"};
  const std::vector<std::string> values = {"0", "0", "0", "0", "0", "0", "/dev/null"};
  if (api->Init(folder.c_str(), kLanguage, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) !=
      0) {
    if (error) *error = "Tesseract could not load its English model from " + model.string();
    return nullptr;
  }
  return std::unique_ptr<TesseractTextRecognizer>(new TesseractTextRecognizer(std::move(api)));
}

TesseractTextRecognizer::TesseractTextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api)
    : api_(std::move(api)) {}

TesseractTextRecognizer::~TesseractTextRecognizer() {
  if (api_) api_->End();
}

std::optional<std::vector<NimbrelRealismAndOCRGate::RecognizedTextLine>> TesseractTextRecognizer::recognize(
    const QImage& image, Level level) {
  if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
  const QSize size = readingSize(image.size(), level);
  QImage pixels = size == image.size() ? image : boundedSmoothScaled(image, size);
  pixels = pixels.convertToFormat(QImage::Format_RGB888);
  if (pixels.isNull()) return std::nullopt;

  // Tesseract asks OpenMP for four threads per text line whatever the machine; on a busy or
  // small machine those threads spin against each other and a reading takes several times as
  // long as on one thread. Dynamic adjustment lets OpenMP size the team to the idle cores. It is
  // a setting of the calling thread only.
  omp_set_dynamic(1);
  api_->SetPageSegMode(level == Level::fast ? tesseract::PSM_AUTO : tesseract::PSM_SPARSE_TEXT);
  api_->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3,
                 static_cast<int>(pixels.bytesPerLine()));
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return std::nullopt;
  }

  std::vector<NimbrelRealismAndOCRGate::RecognizedTextLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  // Picture regions without text come as positions with no line; they are stepped over.
  if (it) {
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      if (auto line = NimbrelRealismAndOCRGate::normalizedTextLine(text.get(), left, top, right, bottom,
                                                                   pixels.width(), pixels.height())) {
        lines.push_back(std::move(*line));
      }
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return lines;
}

}  // namespace nimbrel
