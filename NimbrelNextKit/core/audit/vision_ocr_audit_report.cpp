/*
 * Writes the text audit as one flat object; the leaked terms form an array, empty when none was
 * found.
 */
#include "core/audit/vision_ocr_audit_report.h"

namespace nimbrel {

nlohmann::json VisionOCRAuditReport::toJSONValue() const {
  return {
      {"recognizedTokenCount", recognizedTokenCount},       {"overlapPairs", overlapPairs},
      {"safeAreaViolations", safeAreaViolations},           {"leakedDevJargonTerms", leakedDevJargonTerms},
      {"minSampledContrastRatio", minSampledContrastRatio}, {"usedFastFallback", usedFastFallback}};
}

}  // namespace nimbrel
