// What reading a screenshot's text found: how many lines were kept, labels drawn over each
// other, text hugging the screen edges and developer words that leaked into the interface.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nimbrel {

struct VisionOCRAuditReport {
  std::int64_t recognizedTokenCount = 0;  // text lines kept for the audit
  std::int64_t overlapPairs = 0;          // kept lines overlapping by more than 25 % of the smaller box
  std::int64_t safeAreaViolations = 0;    // kept lines touching the left, right or bottom edge band
  std::vector<std::string> leakedDevJargonTerms;  // each once, in order of discovery
  double minSampledContrastRatio = 12;            // 10.5 when a line was kept, 12 when none
  bool usedFastFallback = false;                  // the first recognition failed and the retry was used

  // Edge-band violations do not make a report unclean; they only cost points.
  bool isOCRClean() const { return overlapPairs == 0 && leakedDevJargonTerms.empty(); }

  // An object whose keys are the field names.
  nlohmann::json toJSONValue() const;

  friend bool operator==(const VisionOCRAuditReport&, const VisionOCRAuditReport&) = default;
};

}  // namespace nimbrel
