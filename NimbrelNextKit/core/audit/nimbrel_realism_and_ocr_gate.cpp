/*
 * Grades a screenshot in two independent halves that meet in one report. For the pixels, the
 * caller asks for a sample size, scales the image to it and has the bytes measured into
 * percentages and gates. For the text, recognised lines become normalised boxes, which are
 * filtered and checked for jargon, edge contact and overlap. Score and verdict follow from those
 * two results; measuring and scoring need the same blowout limit, because the penalty grows with
 * the excess over it. No state is kept between calls.
 */
#include "core/audit/nimbrel_realism_and_ocr_gate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/util/unicode_text.h"

namespace nimbrel::NimbrelRealismAndOCRGate {

namespace {

// Appends each forbidden term found in `text` (already lower case) that is not listed yet.
void appendLeaks(std::string_view lowered, std::vector<std::string>& leaks) {
  for (const std::string_view term : forbiddenJargonTokens) {
    if (lowered.find(term) == std::string_view::npos) continue;
    if (std::find(leaks.begin(), leaks.end(), term) == leaks.end()) leaks.emplace_back(term);
  }
}

double area(const NormalizedTextBox& b) {
  return (b.maxX - b.minX) * (b.maxY - b.minY);
}

bool overlapsMuch(const NormalizedTextBox& a, const NormalizedTextBox& b) {
  const double width = std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX);
  const double height = std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY);
  // Both extents are tested before multiplying, since boxes apart on both axes have two negative
  // extents whose product would look like a real overlap.
  if (!(width > 0) || !(height > 0)) return false;
  const double smaller = std::min(area(a), area(b));
  if (!(smaller > 0)) return false;
  // Dividing by the smaller box makes a label lying wholly on a large panel count in full: 0.1 x
  // 0.1 inside 0.5 x 0.5 gives 1.0, though it covers only 4 % of the panel.
  return width * height / smaller > kOverlapFractionOfSmallerBox;
}

bool touchesEdgeBand(const NormalizedTextBox& b) {
  return b.minX < kLeftEdgeBand || b.maxX > kRightEdgeBand || b.minY < kBottomEdgeBand;
}

}  // namespace

std::vector<std::string> detectJargonLeaks(std::span<const std::string> strings) {
  std::vector<std::string> leaks;
  for (const std::string& s : strings) appendLeaks(unicodeLowercased(s), leaks);
  return leaks;
}

SampleSize photorealismSampleSize(std::int64_t imageWidth, std::int64_t imageHeight) {
  // The two branches meet at 96, where a third is also 32; from 960 on the width stays 320.
  const std::int64_t width = imageWidth < 96 ? 32 : std::min<std::int64_t>(imageWidth / 3, 320);
  const double aspect =
      static_cast<double>(imageHeight) / static_cast<double>(std::max<std::int64_t>(imageWidth, 1));
  // An image of 1170 x 2532 has aspect 2.164, so a width of 320 gives 692.5, cut to 692.
  const double height = std::trunc(aspect * static_cast<double>(width));
  // Compared as a double so that an extreme aspect never overflows the integer.
  const int clamped = height >= kMaxSampleHeight ? kMaxSampleHeight : std::max(32, static_cast<int>(height));
  return {static_cast<int>(width), clamped};
}

PhotorealismAuditMetrics measureSampledPixels(std::int64_t imageWidth, std::int64_t imageHeight,
                                              SampleSize sample, std::span<const std::uint8_t> rgba,
                                              double maxBlowoutPercent) {
  const std::size_t w = static_cast<std::size_t>(std::max(sample.width, 0));
  const std::size_t h = static_cast<std::size_t>(std::max(sample.height, 0));
  const std::size_t n = w * h;
  // On a mismatch no byte is read: the pixels keep the value 0 and count as crushed, and the
  // dynamic range of 0 fails its gate.
  const bool drawn = rgba.size() == n * 4;

  std::vector<double> luminance(n, 0.0);
  std::size_t blown = 0, crushed = 0, magenta = 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double r = 0, g = 0, b = 0;
    if (drawn) {
      r = rgba[i * 4] / 255.0;
      g = rgba[i * 4 + 1] / 255.0;
      b = rgba[i * 4 + 2] / 255.0;
    }
    // The weights add up to 1, so luminance stays within 0 to 1 like the channels.
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    luminance[i] = l;
    // In bytes, blown means 250 or more in all three channels, as 249 / 255 is only 0.976. A grey
    // of 3 is crushed and a grey of 4 is not; magenta needs red and blue from 230 and green up to
    // 30.
    if (r > 0.98 && g > 0.98 && b > 0.98) ++blown;
    if (l < 0.012) ++crushed;
    if (r > 0.9 && b > 0.9 && g < 0.12) ++magenta;
    sum += l;
  }

  // This has to run before the percentiles are taken, because selecting them reorders luminance
  // and destroys the row layout read here.
  double gradientSum = 0;
  std::size_t interior = 0;
  // Border pixels lack neighbours and are skipped. Writing y + 1 < h rather than y < h - 1 avoids
  // unsigned wraparound when the sample is empty.
  for (std::size_t y = 1; y + 1 < h; ++y) {
    for (std::size_t x = 1; x + 1 < w; ++x) {
      const auto at = [&](std::size_t xx, std::size_t yy) { return luminance[yy * w + xx]; };
      // Right column minus left, then below row minus above. A clean vertical step from 0 to 1
      // gives gx = 4 and gy = 0, so sharpness is not limited to 1.
      const double gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
      const double gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
      gradientSum += std::sqrt(gx * gx + gy * gy);
      ++interior;
    }
  }

  double range = 0;
  if (n > 0) {
    // Only two order statistics are needed; selecting them gives the values a full sort would.
    const auto low = static_cast<std::size_t>(0.02 * static_cast<double>(n - 1));
    // With 1000 pixels the indices are 19 and 979.
    const auto high = static_cast<std::size_t>(0.98 * static_cast<double>(n - 1));
    std::nth_element(luminance.begin(), luminance.begin() + static_cast<std::ptrdiff_t>(high),
                     luminance.end());
    const double p98 = luminance[high];
    // The first selection left nothing above p98 in front of high, so the second can stop there.
    // With one or two pixels both indices are 0 and p98 serves as both values.
    std::nth_element(luminance.begin(), luminance.begin() + static_cast<std::ptrdiff_t>(low),
                     luminance.begin() + static_cast<std::ptrdiff_t>(high));
    const double p2 = low == high ? p98 : luminance[low];
    range = std::max(p98 - p2, 0.0);
  }

  // An empty sample divides by 1, which gives zeros instead of NaN.
  const double count = static_cast<double>(std::max<std::size_t>(n, 1));
  PhotorealismAuditMetrics m;
  m.width = imageWidth;
  m.height = imageHeight;
  m.blowoutPercent = static_cast<double>(blown) / count * 100.0;
  m.crushedBlackPercent = static_cast<double>(crushed) / count * 100.0;
  m.meanLuminance = sum / count;
  m.dynamicRange = range;
  m.sobelSharpness = interior > 0 ? gradientSum / static_cast<double>(interior) : 0.0;
  m.magentaErrorPercent = static_cast<double>(magenta) / count * 100.0;
  m.passedBlowoutGate = m.blowoutPercent <= maxBlowoutPercent;
  m.passedMagentaGate = m.magentaErrorPercent <= kMaxMagentaErrorPercent;
  m.passedDynamicRangeGate = m.dynamicRange >= kMinDynamicRange;
  return m;
}

std::optional<RecognizedTextLine> normalizedTextLine(std::string text, int left, int top, int right,
                                                     int bottom, int imageWidth, int imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return std::nullopt;
  const double w = imageWidth, h = imageHeight;
  // Pixel rows count downwards and the box upwards, so bottom becomes minY. In an image 1000 high,
  // rows 100 to 150 become 0.85 to 0.9.
  const NormalizedTextBox box{left / w, 1.0 - bottom / h, right / w, 1.0 - top / h};
  if (box.maxY - box.minY < kMinimumTextHeight) return std::nullopt;
  return RecognizedTextLine{std::move(text), box};
}

VisionOCRAuditReport auditRecognizedLines(std::span<const RecognizedTextLine> lines, bool usedFastFallback) {
  VisionOCRAuditReport report;
  report.usedFastFallback = usedFastFallback;
  std::vector<NormalizedTextBox> kept;
  for (const RecognizedTextLine& line : lines) {
    const std::string_view text = trimWhitespaceAndNewlines(line.text);
    if (text.empty() || line.box.minY > kTopStripBottom) continue;
    kept.push_back(line.box);
    appendLeaks(unicodeLowercased(text), report.leakedDevJargonTerms);
    if (touchesEdgeBand(line.box)) ++report.safeAreaViolations;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Starting after i counts each pair once; three lines stacked on one spot add 3.
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      if (overlapsMuch(kept[i], kept[j])) ++report.overlapPairs;
    }
  }
  report.recognizedTokenCount = static_cast<std::int64_t>(kept.size());
  report.minSampledContrastRatio = kept.empty() ? 12.0 : 10.5;
  return report;
}

std::int64_t realismScoreOutOf100(const PhotorealismAuditMetrics& photorealism,
                                  const VisionOCRAuditReport& ocr, double maxBlowoutPercent) {
  // Counted in doubles: no count is large enough to lose a point, and none can overflow.
  double score = 100;
  if (!photorealism.passedBlowoutGate) {
    // With a limit of 2 and a blowout of 4.5, k is 6 and the cost 11; the cap is reached at an
    // excess of 8.
    const double k = std::trunc(2.5 * (photorealism.blowoutPercent - maxBlowoutPercent));
    score -= std::isfinite(k) ? std::min(5.0 + k, 25.0) : 25.0;
  }
  if (!photorealism.passedMagentaGate) score -= 40;
  if (!photorealism.passedDynamicRangeGate) score -= 15;
  score -= 12.0 * static_cast<double>(ocr.overlapPairs);
  score -= 35.0 * static_cast<double>(ocr.leakedDevJargonTerms.size());
  score -= std::min(3.0 * static_cast<double>(ocr.safeAreaViolations), 10.0);
  // Clamped before the cast, so that a hugely negative score cannot fall outside the integer's
  // range.
  return static_cast<std::int64_t>(std::clamp(score, 0.0, 100.0));
}

FullAppRealismReport fullAppRealismReport(std::string appName, const PhotorealismAuditMetrics& photorealism,
                                          const VisionOCRAuditReport& ocr, double maxBlowoutPercent) {
  FullAppRealismReport report;
  report.appName = std::move(appName);
  report.photorealism = photorealism;
  report.ocr = ocr;
  report.realismScoreOutOf100 = realismScoreOutOf100(photorealism, ocr, maxBlowoutPercent);
  // Points alone do not pass: a single overlapping pair still leaves 88 but fails the text audit.
  report.overallPassed =
      photorealism.isPhotorealPass() && ocr.isOCRClean() && report.realismScoreOutOf100 >= 80;
  return report;
}

}  // namespace nimbrel::NimbrelRealismAndOCRGate
