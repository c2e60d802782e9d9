// The release gate for app screenshots, without the image and text-recognition libraries: the
// photorealism measurements on an already scaled sample of the pixels, the rules applied to the
// text lines a recogniser read, the jargon list and the score that merges both audits. The
// halves that read a QImage and run the recogniser are in platform/audit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/full_app_realism_report.h"
#include "core/audit/photorealism_audit_metrics.h"
#include "core/audit/vision_ocr_audit_report.h"

namespace nimbrel::NimbrelRealismAndOCRGate {

// Developer words that must never reach a released interface, lower case, in the order they
// are reported.
inline constexpr std::array<std::string_view, 14> forbiddenJargonTokens = {
    "a20 pro",        "ttft",      "tok/s",  "thermalstate", "nimbrelfab",
    "nimbrelnextkit", "metalcore", "nmmesh", "v1500",        "v1150",
    "sentinel gate",  "debug_fps", "nan",    "xcrun"};

inline constexpr double kMaxMagentaErrorPercent = 0.05;
inline constexpr double kMinDynamicRange = 0.35;
// Text lines lower than this fraction of the image height are not read at all.
inline constexpr double kMinimumTextHeight = 0.015;
// Lines whose bottom lies above this height (normalised, from the bottom) are the top strip,
// which the audit ignores.
inline constexpr double kTopStripBottom = 0.935;
// The edge bands: a line reaching into one of them is a safe-area violation.
inline constexpr double kLeftEdgeBand = 0.008;
inline constexpr double kRightEdgeBand = 0.992;
inline constexpr double kBottomEdgeBand = 0.01;
inline constexpr double kOverlapFractionOfSmallerBox = 0.25;
// The sample is never taller than this, however tall and thin the image is, so the audit's
// memory stays bounded.
inline constexpr int kMaxSampleHeight = 4096;

// Every forbidden term contained in the lower-cased strings, each once: strings in order, and
// within one string the terms in list order.
std::vector<std::string> detectJargonLeaks(std::span<const std::string> strings);

struct SampleSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const SampleSize&, const SampleSize&) = default;
};

// The size a W x H image is scaled to before it is measured: 32 wide below 96 pixels, else a
// third of the width up to 320; the height follows the aspect ratio, from 32 to
// kMaxSampleHeight. Any size, including zero or negative, gives a valid sample.
SampleSize photorealismSampleSize(std::int64_t imageWidth, std::int64_t imageHeight);

// Measures the scaled sample: `rgba` holds sample.width x sample.height pixels of 8-bit red,
// green, blue and alpha (premultiplied), rows top to bottom without padding. A sample whose
// byte count does not match (a bitmap that could not be made) is measured as black. `width`
// and `height` of the result are those of the image the sample was taken from.
PhotorealismAuditMetrics measureSampledPixels(std::int64_t imageWidth, std::int64_t imageHeight,
                                              SampleSize sample, std::span<const std::uint8_t> rgba,
                                              double maxBlowoutPercent);

// A box in image-relative coordinates: 0 to 1 on both axes, origin at the bottom left.
struct NormalizedTextBox {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  friend bool operator==(const NormalizedTextBox&, const NormalizedTextBox&) = default;
};

// One line a text recogniser read, as it read it (untrimmed).
struct RecognizedTextLine {
  std::string text;
  NormalizedTextBox box;
  friend bool operator==(const RecognizedTextLine&, const RecognizedTextLine&) = default;
};

// A recogniser's line in pixels (origin top left, right and bottom exclusive) as a normalised
// line; nothing when the image has no area or the line is lower than kMinimumTextHeight.
std::optional<RecognizedTextLine> normalizedTextLine(std::string text, int left, int top, int right,
                                                     int bottom, int imageWidth, int imageHeight);

// The text audit of the lines read from one image: trims them, drops empty ones and those in
// the top strip, then counts edge-band lines and overlapping pairs and lists leaked jargon.
VisionOCRAuditReport auditRecognizedLines(std::span<const RecognizedTextLine> lines, bool usedFastFallback);

// 100 points less the penalties for each failed photorealism gate, overlapping pair, leaked
// term and edge-band line, clamped to 0...100. A blowout excess that is not a finite number
// costs the capped 25 points.
std::int64_t realismScoreOutOf100(const PhotorealismAuditMetrics& photorealism,
                                  const VisionOCRAuditReport& ocr, double maxBlowoutPercent);

// Both audits merged: the score, and a pass when both audits pass and the score is at least 80.
FullAppRealismReport fullAppRealismReport(std::string appName, const PhotorealismAuditMetrics& photorealism,
                                          const VisionOCRAuditReport& ocr, double maxBlowoutPercent);

}  // namespace nimbrel::NimbrelRealismAndOCRGate
