// The gate's rules on made inputs: sample sizes, jargon, the text-line rules on exact boxes, the
// score, and the report's JSON.
#include "core/audit/nimbrel_realism_and_ocr_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace nimbrel;
using namespace nimbrel::NimbrelRealismAndOCRGate;

// The sample is a third of the width, held to 32..320, and its height follows the aspect, held to
// 32..4096. So 300x900 gives 100x300, while 4000x10 would be under one row high and becomes 32.
// Zero and negative sizes give the minimum, and the largest 64-bit height must not overflow on the
// way to 4096.
TEST(RealismAndOCRGate, SampleSizeFollowsTheWidthAndTheAspect) {
  const struct {
    std::int64_t w, h;
    SampleSize expected;
  } cases[] = {
      {1000, 500, {320, 160}},  {90, 90, {32, 32}},
      {96, 96, {32, 32}},       {300, 900, {100, 300}},
      {1920, 1080, {320, 180}}, {4000, 10, {320, 32}},
      {0, 0, {32, 32}},         {-5, -7, {32, 32}},
      {1, 100000, {32, 4096}},  {1, std::numeric_limits<std::int64_t>::max(), {32, 4096}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(photorealismSampleSize(c.w, c.h), c.expected);
  }
}

// Matching ignores case and reports the lower-case token. Within one text the order is not the
// reading order: "Metalcore TTFT" lists ttft first. A token found again in a later text is not
// repeated.
TEST(RealismAndOCRGate, JargonIsListedOnceInDiscoveryOrder) {
  EXPECT_EQ(forbiddenJargonTokens.size(), 14u);
  const struct {
    std::vector<std::string> in;
    std::vector<std::string> leaks;
  } cases[] = {
      {{"Metalcore TTFT"}, {"ttft", "metalcore"}},
      {{"xcrun", "TTFT 42 tok/s", "ttft again"}, {"xcrun", "ttft", "tok/s"}},
      {{"Banana split"}, {"nan"}},  // contained, not a whole word
      {{"SENTINEL GATE", "A20 Pro"}, {"sentinel gate", "a20 pro"}},
      {{"Crosswind 24 kt", ""}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detectJargonLeaks(c.in), c.leaks);
}

// Box coordinates are fractions of the image with y rising from the bottom, so the status strip
// lies near 1.
RecognizedTextLine line(std::string text, double minX, double minY, double maxX, double maxY) {
  return {std::move(text), {minX, minY, maxX, maxY}};
}

// Overlap is measured against the smaller box and must exceed 25 %. In the first case the shared
// width is 0.15 of 0.5, or 30 %; in the second it is 0.125 of 0.5, exactly 25 %, using binary
// fractions so that rounding cannot tip it. Three nested boxes make three pairs. A flat box has no
// area to divide by and is skipped. The edge limits 0.008, 0.01 and 0.992 are themselves still
// inside.
TEST(RealismAndOCRGate, TextLineRulesOnExactBoxes) {
  const struct {
    const char* name;
    std::vector<RecognizedTextLine> lines;
    // Lines in the top strip and blank lines are dropped before any rule runs, so they add nothing
    // to these counts or to the jargon list.
    std::int64_t kept, overlaps, violations;
    std::vector<std::string> leaks;
  } cases[] = {
      // The smaller box is 0.5 x 0.25; the second box covers 30 % and exactly 25 % of it.
      {"30 % overlap", {line("A", 0.1, 0.2, 0.6, 0.45), line("B", 0.45, 0.2, 0.95, 0.45)}, 2, 1, 0, {}},
      {"25 % overlap",
       {line("A", 0.0625, 0.25, 0.5625, 0.5), line("B", 0.4375, 0.25, 0.9375, 0.5)},
       2,
       0,
       0,
       {}},
      {"touching edges", {line("A", 0.1, 0.2, 0.3, 0.3), line("B", 0.3, 0.2, 0.5, 0.3)}, 2, 0, 0, {}},
      {"box inside box",
       {line("A", 0.1, 0.1, 0.9, 0.9), line("B", 0.2, 0.2, 0.3, 0.3), line("C", 0.2, 0.2, 0.3, 0.3)},
       3,
       3,
       0,
       {}},
      {"flat box never overlaps",
       {line("A", 0.1, 0.1, 0.9, 0.9), line("B", 0.2, 0.5, 0.3, 0.5)},
       2,
       0,
       0,
       {}},
      {"top strip ignored", {line("TTFT", 0.2, 0.94, 0.5, 0.97)}, 0, 0, 0, {}},
      {"just below the strip", {line("TTFT", 0.2, 0.935, 0.5, 0.96)}, 1, 0, 0, {"ttft"}},
      {"bottom band", {line("Go", 0.2, 0.005, 0.5, 0.05)}, 1, 0, 1, {}},
      {"left and right bands",
       {line("L", 0.007, 0.5, 0.2, 0.55), line("R", 0.7, 0.3, 0.993, 0.35)},
       2,
       0,
       2,
       {}},
      {"inside the bands", {line("Ok", 0.008, 0.01, 0.992, 0.05)}, 1, 0, 0, {}},
      {"blank lines skipped", {line(" \n\t", 0.0, 0.0, 1.0, 1.0), line("", 0.1, 0.1, 0.2, 0.2)}, 0, 0, 0, {}},
      {"jargon across lines",
       {line(" Metalcore TTFT\n", 0.1, 0.5, 0.4, 0.55), line("ttft nan", 0.1, 0.2, 0.4, 0.25)},
       2,
       0,
       0,
       {"ttft", "metalcore", "nan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VisionOCRAuditReport r = auditRecognizedLines(c.lines, false);
    EXPECT_EQ(r.recognizedTokenCount, c.kept);
    EXPECT_EQ(r.overlapPairs, c.overlaps);
    EXPECT_EQ(r.safeAreaViolations, c.violations);
    EXPECT_EQ(r.leakedDevJargonTerms, c.leaks);
    // The contrast is one of two fixed values, chosen by whether any line was kept; it is not
    // measured from pixels.
    EXPECT_EQ(r.minSampledContrastRatio, c.kept > 0 ? 10.5 : 12.0);
    EXPECT_FALSE(r.usedFastFallback);
    // Edge violations do not make the text unclean; they only cost points in the score.
    EXPECT_EQ(r.isOCRClean(), c.overlaps == 0 && c.leaks.empty());
  }
  EXPECT_TRUE(auditRecognizedLines({}, true).usedFastFallback);
}

// Pixel rows count down from the top, so the vertical edges swap: the bottom row 90 of 500 becomes
// minY 1 - 0.18 = 0.82, and the top row 50 becomes maxY 0.9.
TEST(RealismAndOCRGate, PixelBoxesAreNormalisedFromTheBottomLeft) {
  const auto kept = normalizedTextLine("Rope", 100, 50, 300, 90, 1000, 500);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->text, "Rope");
  EXPECT_DOUBLE_EQ(kept->box.minX, 0.1);
  EXPECT_DOUBLE_EQ(kept->box.minY, 0.82);
  EXPECT_DOUBLE_EQ(kept->box.maxX, 0.3);
  EXPECT_DOUBLE_EQ(kept->box.maxY, 0.9);
  // 7 of 500 pixels is 0.014 of the height: below the minimum text height. 8 is 0.016.
  EXPECT_FALSE(normalizedTextLine("tiny", 0, 0, 10, 7, 1000, 500));
  EXPECT_TRUE(normalizedTextLine("small", 0, 0, 10, 8, 1000, 500));
  // An image without size gives no line, since there is nothing to divide by.
  EXPECT_FALSE(normalizedTextLine("x", 0, 0, 1, 1, 0, 0));
}

// The gate flags are set by hand because the report scores from them. A test can fail the magenta
// gate while the magenta percentage stays 0.
PhotorealismAuditMetrics passingMetrics() {
  PhotorealismAuditMetrics m;
  m.width = 1280;
  m.height = 800;
  m.blowoutPercent = 0.5;
  m.dynamicRange = 0.6;
  m.passedBlowoutGate = m.passedMagentaGate = m.passedDynamicRangeGate = true;
  return m;
}

// From 100, a failed magenta gate takes 40, a flat range 15, an overlap 12 and a leak 35. Edge
// lines take 3 each up to 10, so "range and edges" is 100 - 15 - 6 = 79. Blowout takes 5 to 25 by
// how far it is over the limit. A NaN or infinite excess must end at 25 before it becomes an
// integer. Edge lines alone lower the score without failing the app.
TEST(RealismAndOCRGate, ScoreSubtractsEachPenalty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double blowout;  // percent of sampled pixels
    double maxBlowout;
    bool magentaFails, rangeFails;
    std::int64_t overlaps, leaks, violations;
    std::int64_t score;
    bool passed;
  } cases[] = {
      {"clean", 0.5, 2, false, false, 0, 0, 0, 100, true},
      {"blowout 1 point over", 3, 2, false, false, 0, 0, 0, 93, false},
      {"blowout 0.3 over", 2.3, 2, false, false, 0, 0, 0, 95, false},
      {"blowout 20 over", 22, 2, false, false, 0, 0, 0, 75, false},
      {"blowout 80 over", 82, 2, false, false, 0, 0, 0, 75, false},
      {"limit not a number", 3, nan, false, false, 0, 0, 0, 75, false},
      {"limit minus infinity", 3, -inf, false, false, 0, 0, 0, 75, false},
      {"magenta", 0.5, 2, true, false, 0, 0, 0, 60, false},
      {"flat range", 0.5, 2, false, true, 0, 0, 0, 85, false},
      {"one overlap", 0.5, 2, false, false, 1, 0, 0, 88, false},
      {"one leak", 0.5, 2, false, false, 0, 1, 0, 65, false},
      {"four edge lines", 0.5, 2, false, false, 0, 0, 4, 90, true},
      {"edge lines capped", 0.5, 2, false, false, 0, 0, 40, 90, true},
      {"range and edges", 0.5, 2, false, true, 0, 0, 2, 79, false},
      {"floored at zero", 40, 2, true, true, 3, 2, 5, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhotorealismAuditMetrics m = passingMetrics();
    m.blowoutPercent = c.blowout;
    // Blowout equal to the limit passes. Any comparison with NaN is false, so a limit that is not
    // a number fails the gate.
    m.passedBlowoutGate = c.blowout <= c.maxBlowout;
    m.passedMagentaGate = !c.magentaFails;
    m.passedDynamicRangeGate = !c.rangeFails;
    VisionOCRAuditReport ocr;
    ocr.overlapPairs = c.overlaps;
    ocr.safeAreaViolations = c.violations;
    // Only the number of leaks matters to the score, so the first tokens of the table serve. The
    // count must stay within its 14 entries.
    for (std::int64_t i = 0; i < c.leaks; ++i)
      ocr.leakedDevJargonTerms.emplace_back(forbiddenJargonTokens[i]);
    const FullAppRealismReport r = fullAppRealismReport("Cragline", m, ocr, c.maxBlowout);
    EXPECT_EQ(r.realismScoreOutOf100, c.score);
    EXPECT_EQ(r.overallPassed, c.passed);
    EXPECT_EQ(r.photorealism, m);
    EXPECT_EQ(r.ocr, ocr);
  }
}

// Ten bytes cannot fill a 32x32 sample. They are all 255, so a black result shows that they were
// not used. Black passes the blowout and magenta gates, and only the dynamic range gate keeps a
// blank picture from passing as a whole.
TEST(RealismAndOCRGate, SampleThatCouldNotBeDrawnIsMeasuredAsBlack) {
  const SampleSize size{32, 32};
  const std::vector<std::uint8_t> wrongSize(10, 255);
  const PhotorealismAuditMetrics m = measureSampledPixels(640, 480, size, wrongSize, 2);
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 480);
  EXPECT_EQ(m.blowoutPercent, 0);
  EXPECT_EQ(m.crushedBlackPercent, 100);
  EXPECT_EQ(m.meanLuminance, 0);
  EXPECT_EQ(m.dynamicRange, 0);
  EXPECT_EQ(m.sobelSharpness, 0);
  EXPECT_TRUE(m.passedBlowoutGate);
  EXPECT_TRUE(m.passedMagentaGate);
  EXPECT_FALSE(m.passedDynamicRangeGate);
  EXPECT_FALSE(m.isPhotorealPass());
}

TEST(RealismAndOCRGate, ReportJsonKeysAreTheFieldNames) {
  PhotorealismAuditMetrics m = passingMetrics();
  m.blowoutPercent = 0.25;
  VisionOCRAuditReport ocr;
  ocr.recognizedTokenCount = 2;
  ocr.leakedDevJargonTerms = {"ttft"};
  ocr.minSampledContrastRatio = 10.5;
  const FullAppRealismReport r = fullAppRealismReport("cragline3d", m, ocr, 2);
  // Compared as exact text, so key order and number format count too; keys come out alphabetically
  // at both levels. The single leak explains the score: 100 - 35 = 65.
  EXPECT_EQ(
      r.encodeJSON(),
      R"({"appName":"cragline3d","ocr":{"leakedDevJargonTerms":["ttft"],"minSampledContrastRatio":10.5,)"
      R"("overlapPairs":0,"recognizedTokenCount":2,"safeAreaViolations":0,"usedFastFallback":false},)"
      R"("overallPassed":false,"photorealism":{"blowoutPercent":0.25,"crushedBlackPercent":0,)"
      R"("dynamicRange":0.6,"height":800,"magentaErrorPercent":0,"meanLuminance":0,"passedBlowoutGate":true,)"
      R"("passedDynamicRangeGate":true,"passedMagentaGate":true,"sobelSharpness":0,"width":1280},)"
      R"("realismScoreOutOf100":65})");
  // The byte 0xff is not valid UTF-8 and JSON text cannot carry it, so encoding gives an empty
  // result that the caller has to check.
  EXPECT_FALSE(fullAppRealismReport("\xff", m, ocr, 2).encodeJSON());
}

}  // namespace
