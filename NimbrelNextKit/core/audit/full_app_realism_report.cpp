/*
 * Builds the report's JSON by letting each audit produce its own nested object, and derives the
 * text from that same value so the two forms cannot differ.
 */
#include "core/audit/full_app_realism_report.h"

#include "core/util/canonical_json.h"

namespace nimbrel {

nlohmann::json FullAppRealismReport::toJSONValue() const {
  return {{"appName", appName},
          {"photorealism", photorealism.toJSONValue()},
          {"ocr", ocr.toJSONValue()},
          {"realismScoreOutOf100", realismScoreOutOf100},
          {"overallPassed", overallPassed}};
}

std::optional<std::string> FullAppRealismReport::encodeJSON() const {
  return writeCanonicalJson(toJSONValue());
}

}  // namespace nimbrel
