// Exposure and colour measurements of one screenshot, taken on a small sample of its pixels,
// with the three release gates they feed: blown highlights, missing-texture magenta and a flat
// tonal range.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace nimbrel {

struct PhotorealismAuditMetrics {
  std::int64_t width = 0;  // of the audited image, in pixels
  std::int64_t height = 0;
  double blowoutPercent = 0;       // sampled pixels with all three channels above 0.98
  double crushedBlackPercent = 0;  // sampled pixels with luminance below 0.012
  double meanLuminance = 0;        // 0 to 1
  double dynamicRange = 0;         // 98th minus 2nd percentile of luminance, never below 0
  double sobelSharpness = 0;       // mean Sobel gradient magnitude of the luminance
  double magentaErrorPercent = 0;  // sampled pixels in the missing-texture colour
  bool passedBlowoutGate = false;
  bool passedMagentaGate = false;
  bool passedDynamicRangeGate = false;

  bool isPhotorealPass() const { return passedBlowoutGate && passedMagentaGate && passedDynamicRangeGate; }

  // An object whose keys are the field names.
  nlohmann::json toJSONValue() const;

  friend bool operator==(const PhotorealismAuditMetrics&, const PhotorealismAuditMetrics&) = default;
};

}  // namespace nimbrel
