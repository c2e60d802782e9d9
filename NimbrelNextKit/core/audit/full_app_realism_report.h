// The release grade of one app screenshot: both audits, a score out of 100 and the verdict.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/audit/photorealism_audit_metrics.h"
#include "core/audit/vision_ocr_audit_report.h"

namespace nimbrel {

struct FullAppRealismReport {
  std::string appName;
  PhotorealismAuditMetrics photorealism;
  VisionOCRAuditReport ocr;
  std::int64_t realismScoreOutOf100 = 0;  // 0 to 100
  bool overallPassed = false;

  // An object whose keys are the field names; the two audits nest as objects.
  nlohmann::json toJSONValue() const;
  // The same object as compact JSON with sorted keys; nothing when the app name is not valid
  // UTF-8.
  std::optional<std::string> encodeJSON() const;

  friend bool operator==(const FullAppRealismReport&, const FullAppRealismReport&) = default;
};

}  // namespace nimbrel
