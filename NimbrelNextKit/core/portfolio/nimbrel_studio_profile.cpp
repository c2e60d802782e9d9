/*
 * Joins, fingerprints and stores the profile that the portfolio's apps share. Encoding runs from
 * the fields through toJSONValue() to the canonical writer; decoding parses bounded text and
 * passes the object to fromJSONValue(), which yields a complete profile or nothing.
 * canonicalSHA256() builds a separate JSON layout instead of hashing the stored one, so two copies
 * that differ only in update time get the same digest. The functions share no state, and
 * mergeCRDT() leaves both of its inputs untouched.
 */
#include "core/portfolio/nimbrel_studio_profile.h"

#include <algorithm>
#include <limits>

#include "core/portfolio/stored_record_limits.h"
#include "core/util/canonical_json.h"
#include "core/util/json_record.h"
#include "core/util/sha256.h"

namespace nimbrel {

namespace {

// Deep enough for records written by later versions that add nested keys.
constexpr std::size_t kMaxDepth = 32;

// A std::set iterates in sorted order, so equal sets give equal arrays whatever the order of
// insertion. Starting from array() makes an empty set come out as [] and not as null.
nlohmann::json stringArray(const std::set<std::string>& values) {
  auto array = nlohmann::json::array();
  for (const auto& v : values) array.push_back(v);
  return array;
}

}  // namespace

NimbrelStudioProfile NimbrelStudioProfile::fresh(double nowEpochSec) {
  NimbrelStudioProfile profile;
  profile.updatedEpochSec = nowEpochSec;
  return profile;
}

NimbrelStudioProfile NimbrelStudioProfile::mergeCRDT(const NimbrelStudioProfile& a,
                                                     const NimbrelStudioProfile& b) {
  NimbrelStudioProfile out;
  out.schemaVersion = std::max(a.schemaVersion, b.schemaVersion);
  // Times 100 and 250 give 250 in either argument order. If one of them is NaN the comparison is
  // false and a's time is kept.
  out.updatedEpochSec = a.updatedEpochSec <= b.updatedEpochSec ? b.updatedEpochSec : a.updatedEpochSec;
  out.visitedApps = a.visitedApps;
  out.visitedApps.insert(b.visitedApps.begin(), b.visitedApps.end());
  out.milestones = a.milestones;
  out.milestones.insert(b.milestones.begin(), b.milestones.end());
  out.unlockedRewardIDs = a.unlockedRewardIDs;
  out.unlockedRewardIDs.insert(b.unlockedRewardIDs.begin(), b.unlockedRewardIDs.end());
  // Taking the maximum lets the same copy be merged repeatedly without counting twice: 4 and 6
  // give 6, and merging the 6 in again changes nothing.
  out.sharedBlueprintCount = std::max(a.sharedBlueprintCount, b.sharedBlueprintCount);
  out.voiceCommandsExecuted = std::max(a.voiceCommandsExecuted, b.voiceCommandsExecuted);
  out.bestMetrics = a.bestMetrics;
  for (const auto& [key, value] : b.bestMetrics) {
    const auto it = a.bestMetrics.find(key);
    // The lowest finite double stands in for a key that a lacks, so a finite value from b gets in
    // even when negative. With a = {x: 3} and b = {x: 5, y: -1} the result is {x: 5, y: -1}.
    const double current = it == a.bestMetrics.end() ? std::numeric_limits<double>::lowest() : it->second;
    if (value >= current) out.bestMetrics[key] = value;
  }
  return out;
}

std::string NimbrelStudioProfile::canonicalSHA256() const {
  // Metrics are hashed as two parallel arrays, where position i of one belongs to position i of
  // the other: {a: 1, b: 2} becomes [a, b] and [1, 2]. Changing this layout or a key name changes
  // the digests of unchanged profiles.
  auto metricKeys = nlohmann::json::array();
  auto metricVals = nlohmann::json::array();
  for (const auto& [key, value] : bestMetrics) {  // std::map iterates keys in byte order
    metricKeys.push_back(key);
    metricVals.push_back(value);
  }
  const nlohmann::json canonical = {
      {"schemaVersion", schemaVersion},
      {"visitedApps", stringArray(visitedApps)},
      {"milestones", stringArray(milestones)},
      {"unlockedRewardIDs", stringArray(unlockedRewardIDs)},
      {"sharedBlueprintCount", sharedBlueprintCount},
      {"voiceCommandsExecuted", voiceCommandsExecuted},
      {"metricKeys", std::move(metricKeys)},
      {"metricVals", std::move(metricVals)},
  };
  const auto bytes = writeCanonicalJson(canonical);
  if (!bytes) return {};
  return toLowerHex(sha256(*bytes));
}

nlohmann::json NimbrelStudioProfile::toJSONValue() const {
  auto metrics = nlohmann::json::object();
  for (const auto& [key, value] : bestMetrics) metrics[key] = value;
  return {
      {"schemaVersion", schemaVersion},
      {"updatedEpochSec", updatedEpochSec},
      {"visitedApps", stringArray(visitedApps)},
      {"milestones", stringArray(milestones)},
      {"unlockedRewardIDs", stringArray(unlockedRewardIDs)},
      {"sharedBlueprintCount", sharedBlueprintCount},
      {"voiceCommandsExecuted", voiceCommandsExecuted},
      {"bestMetrics", std::move(metrics)},
  };
}

std::optional<std::string> NimbrelStudioProfile::encodeJSON() const {
  return writeCanonicalJson(toJSONValue());
}

std::optional<NimbrelStudioProfile> NimbrelStudioProfile::fromJSONValue(const nlohmann::json& object) {
  using namespace json_record;
  if (!object.is_object()) return std::nullopt;
  // The version is read but not compared with kCurrentSchemaVersion, so a record with a higher
  // number still loads and keeps that number.
  auto schemaVersion = int64At(object, "schemaVersion");
  auto updated = numberAt(object, "updatedEpochSec");
  auto visited = stringSetAt(object, "visitedApps");
  auto milestones = stringSetAt(object, "milestones");
  auto unlocked = stringSetAt(object, "unlockedRewardIDs");
  auto shared = int64At(object, "sharedBlueprintCount");
  auto voice = int64At(object, "voiceCommandsExecuted");
  auto metrics = numberMapAt(object, "bestMetrics");
  if (!schemaVersion || !updated || !visited || !milestones || !unlocked || !shared || !voice || !metrics) {
    return std::nullopt;
  }
  // Aggregate initialisation goes by position, so this order must match the field declarations.
  // The three sets share a type, as do the two counters, and a swap among them would still
  // compile.
  return NimbrelStudioProfile{
      *schemaVersion, *updated, std::move(*visited), std::move(*milestones), std::move(*unlocked),
      *shared,        *voice,   std::move(*metrics)};
}

std::optional<NimbrelStudioProfile> NimbrelStudioProfile::decodeJSON(std::string_view text) {
  const auto object = json_record::parseObject(text, kMaxStoredRecordBytes, kMaxDepth);
  if (!object) return std::nullopt;
  return fromJSONValue(*object);
}

}  // namespace nimbrel
