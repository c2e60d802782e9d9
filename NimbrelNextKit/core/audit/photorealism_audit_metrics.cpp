/*
 * Writes the measurements and gate results as stored, without judging them again. The combined
 * pass is not among the keys, so a reader of the JSON has to derive it from the three gates.
 */
#include "core/audit/photorealism_audit_metrics.h"

namespace nimbrel {

nlohmann::json PhotorealismAuditMetrics::toJSONValue() const {
  return {{"width", width},
          {"height", height},
          {"blowoutPercent", blowoutPercent},
          {"crushedBlackPercent", crushedBlackPercent},
          {"meanLuminance", meanLuminance},
          {"dynamicRange", dynamicRange},
          {"sobelSharpness", sobelSharpness},
          {"magentaErrorPercent", magentaErrorPercent},
          {"passedBlowoutGate", passedBlowoutGate},
          {"passedMagentaGate", passedMagentaGate},
          {"passedDynamicRangeGate", passedDynamicRangeGate}};
}

}  // namespace nimbrel
