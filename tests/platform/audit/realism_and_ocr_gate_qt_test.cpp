// The gate on images drawn here: exposure and colour measured through Qt's scaling, and text
// read by Tesseract from labels drawn with a real font.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"
#include "platform/audit/tesseract_text_recognizer.h"

namespace {

using namespace nimbrel;
using namespace nimbrel::NimbrelRealismAndOCRGate;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \n\t");
  const auto last = text.find_last_not_of(" \n\t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

TesseractTextRecognizer& recognizer() {
  static const std::unique_ptr<TesseractTextRecognizer> instance = [] {
    std::string error;
    auto r = TesseractTextRecognizer::open(&error);
    if (!r) ADD_FAILURE() << error;
    return r;
  }();
  return *instance;
}

QImage filled(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// A dark and a light grey half (a tonal range that passes) with a white block that covers `whiteSamplePixels`
// pixels of the 320 x 160 sample (the 960 x 480 image scales by exactly 3, so the block's pixels stay pure
// white).
QImage withWhiteBlock(int blockSampleWidth, int blockSampleHeight) {
  QImage image = filled(960, 480, QColor(20, 20, 20));
  QPainter p(&image);
  p.fillRect(480, 0, 480, 480, QColor(160, 160, 160));
  p.fillRect(0, 0, blockSampleWidth * 3, blockSampleHeight * 3, Qt::white);
  return image;
}

// Black labels in DejaVu Sans on white; each label's top-left corner in pixels.
struct Label {
  QString text;
  int x, y, pixelSize;
};

QImage page(int w, int h, std::initializer_list<Label> labels) {
  QImage image = filled(w, h, Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  for (const Label& l : labels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(l.pixelSize);
    p.setFont(font);
    p.drawText(QRect(l.x, l.y, w - l.x, h - l.y), Qt::AlignLeft | Qt::AlignTop, l.text);
  }
  return image;
}

TEST(RealismAndOCRGateQt, PhotorealismOfDrawnImages) {
  QImage halves = filled(96, 96, Qt::black);
  QPainter(&halves).fillRect(48, 0, 48, 96, Qt::white);
  const struct {
    const char* name;
    QImage image;
    double blowout, crushed, mean, range, sharpness, magenta;
    bool blowoutGate, magentaGate, rangeGate;
  } cases[] = {
      {"all white", filled(1000, 500, Qt::white), 100, 0, 1, 0, 0, 0, false, true, false},
      {"pure magenta", filled(200, 200, QColor(255, 0, 255)), 0, 0, 0.2848, 0, 0, 100, true, false, false},
      // Sample columns 0-15 black, 16-31 white: a Sobel response of 4 on two columns of the 30
      // interior rows, over 30 x 30 interior pixels.
      {"half black, half white", halves, 50, 50, 0.5, 1, 240.0 / 900.0, 0, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotorealismAuditMetrics m = auditPhotorealism(c.image, 2);
    EXPECT_EQ(m.width, c.image.width());
    EXPECT_EQ(m.height, c.image.height());
    EXPECT_DOUBLE_EQ(m.blowoutPercent, c.blowout);
    EXPECT_DOUBLE_EQ(m.crushedBlackPercent, c.crushed);
    EXPECT_NEAR(m.meanLuminance, c.mean, 1e-9);
    EXPECT_DOUBLE_EQ(m.dynamicRange, c.range);
    EXPECT_NEAR(m.sobelSharpness, c.sharpness, 1e-9);
    EXPECT_DOUBLE_EQ(m.magentaErrorPercent, c.magenta);
    EXPECT_EQ(m.passedBlowoutGate, c.blowoutGate);
    EXPECT_EQ(m.passedMagentaGate, c.magentaGate);
    EXPECT_EQ(m.passedDynamicRangeGate, c.rangeGate);
  }
}

TEST(RealismAndOCRGateQt, BlowoutPenaltyOfDrawnHighlights) {
  const struct {
    int blockWidth, blockHeight;  // in sample pixels, of 320 x 160
    double blowout;
    std::int64_t score;
  } cases[] = {
      {32, 48, 3, 93},    // 1 point over the 2 % limit: 5 + 2
      {128, 88, 22, 75},  // 20 points over: the cap of 25
      {32, 16, 1, 100},   // under the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blowout);
    const FullAppRealismReport r =
        runFullAudit("drawn", withWhiteBlock(c.blockWidth, c.blockHeight), 2, recognizer());
    EXPECT_DOUBLE_EQ(r.photorealism.blowoutPercent, c.blowout);
    EXPECT_TRUE(r.photorealism.passedDynamicRangeGate);
    EXPECT_EQ(r.ocr.recognizedTokenCount, 0);
    EXPECT_EQ(r.realismScoreOutOf100, c.score);
    EXPECT_EQ(r.overallPassed, c.score == 100);
  }
}

TEST(RealismAndOCRGateQt, TextRulesOnDrawnLabels) {
  const struct {
    const char* name;
    QImage image;
    std::int64_t kept, violations;
    std::vector<std::string> leaks;
  } cases[] = {
      {"jargon",
       page(800, 600, {{QStringLiteral("Metalcore TTFT"), 100, 250, 40}}),
       1,
       0,
       {"ttft", "metalcore"}},
      // The label's bottom is above 0.935 of the height: the top strip, ignored with its jargon.
      {"top strip", page(800, 600, {{QStringLiteral("TTFT Metalcore"), 100, 6, 24}}), 0, 0, {}},
      {"bottom edge", page(800, 600, {{QStringLiteral("Belay Lock"), 300, 565, 40}}), 1, 1, {}},
      {"two labels",
       page(800, 600,
            {{QStringLiteral("Haul Pack"), 100, 150, 36}, {QStringLiteral("Rockfall"), 100, 400, 36}}),
       2,
       0,
       {}},
      {"text too small to read", page(800, 600, {{QStringLiteral("Summit Pitch"), 100, 300, 7}}), 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VisionOCRAuditReport r = auditVisionOCR(c.image, recognizer());
    EXPECT_EQ(r.recognizedTokenCount, c.kept);
    EXPECT_EQ(r.safeAreaViolations, c.violations);
    EXPECT_EQ(r.leakedDevJargonTerms, c.leaks);
    EXPECT_EQ(r.overlapPairs, 0);
    EXPECT_FALSE(r.usedFastFallback);
  }
}

// The retry reads an enlarged copy with sparse-text layout; its boxes still describe the image
// the caller passed.
TEST(RealismAndOCRGateQt, BothLevelsReadTheSameLabelsAtTheSamePlaces) {
  const QImage image = page(
      800, 600, {{QStringLiteral("Haul Pack"), 100, 150, 36}, {QStringLiteral("Rockfall"), 420, 400, 36}});
  const auto fast = recognizer().recognize(image, TesseractTextRecognizer::Level::fast);
  const auto accurate = recognizer().recognize(image, TesseractTextRecognizer::Level::accurate);
  ASSERT_TRUE(fast && accurate);
  for (const auto* lines : {&*fast, &*accurate}) {
    std::vector<RecognizedTextLine> labels;
    for (const auto& l : *lines) {
      if (!std::string(trimmed(l.text)).empty()) labels.push_back(l);
    }
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(trimmed(labels[0].text), "Haul Pack");
    EXPECT_EQ(trimmed(labels[1].text), "Rockfall");
    // "Haul Pack" starts 100 px from the left; its cap height lies about 157-185 px from the top.
    EXPECT_NEAR(labels[0].box.minX, 100.0 / 800, 0.01);
    EXPECT_NEAR(labels[0].box.maxY, 1 - 157.0 / 600, 0.02);
    EXPECT_NEAR(labels[1].box.minX, 420.0 / 800, 0.01);
    EXPECT_NEAR(labels[1].box.maxY, 1 - 407.0 / 600, 0.02);
  }
}

TEST(RealismAndOCRGateQt, ImagesWithoutPixelsGiveADefinedReport) {
  const QImage none;
  const FullAppRealismReport empty = runFullAudit("empty", none, 2, recognizer());
  EXPECT_EQ(empty.photorealism.width, 0);
  EXPECT_EQ(empty.photorealism.crushedBlackPercent, 100);  // measured as black
  EXPECT_EQ(empty.photorealism.dynamicRange, 0);
  EXPECT_TRUE(empty.ocr.usedFastFallback);  // neither reading had pixels to read
  EXPECT_EQ(empty.ocr.recognizedTokenCount, 0);
  EXPECT_EQ(empty.realismScoreOutOf100, 85);
  EXPECT_FALSE(empty.overallPassed);

  const FullAppRealismReport dot = runFullAudit("dot", filled(1, 1, Qt::white), 2, recognizer());
  EXPECT_EQ(dot.photorealism.width, 1);
  EXPECT_EQ(dot.photorealism.blowoutPercent, 100);
  EXPECT_EQ(dot.ocr.recognizedTokenCount, 0);
}

TEST(RealismAndOCRGateQt, HugeImageIsAuditedWithinBounds) {
  // 20000 x 20000 in one bit per pixel (50 MB): the audit samples it band by band rather than
  // converting it whole to 32-bit pixels (1.6 GB).
  QImage huge(20000, 20000, QImage::Format_Mono);
  ASSERT_FALSE(huge.isNull());
  huge.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  huge.fill(1);
  for (int y = 10000; y < 20000; ++y) std::memset(huge.scanLine(y), 0, huge.bytesPerLine());
  const FullAppRealismReport r = runFullAudit("huge", huge, 2, recognizer());
  EXPECT_EQ(r.photorealism.width, 20000);
  EXPECT_NEAR(r.photorealism.blowoutPercent, 50, 0.5);
  EXPECT_NEAR(r.photorealism.crushedBlackPercent, 50, 0.5);
  EXPECT_DOUBLE_EQ(r.photorealism.dynamicRange, 1);
  EXPECT_EQ(r.ocr.recognizedTokenCount, 0);
}

TEST(RealismAndOCRGateQt, MissingEnglishModelIsAClearError) {
  const char* saved = std::getenv("TESSDATA_PREFIX");
  const std::string previous = saved ? saved : "";
  ::setenv("TESSDATA_PREFIX", "/nonexistent/tessdata", 1);
  std::string error;
  const auto missing = TesseractTextRecognizer::open(&error);
  if (saved) {
    ::setenv("TESSDATA_PREFIX", previous.c_str(), 1);
  } else {
    ::unsetenv("TESSDATA_PREFIX");
  }
  EXPECT_FALSE(missing);
  EXPECT_NE(error.find("/nonexistent/tessdata/eng.traineddata"), std::string::npos) << error;
  EXPECT_NE(error.find("tesseract-ocr-eng"), std::string::npos) << error;
}

}  // namespace
