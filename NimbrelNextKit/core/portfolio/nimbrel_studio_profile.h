// The user's cross-app record, shared by every app of the portfolio: visited apps, milestones,
// unlocked rewards, two activity counters and best metric values. A state-based CRDT: every
// field only grows, and any two copies merge without conflict.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nimbrel {

struct NimbrelStudioProfile {
  static constexpr std::int64_t kCurrentSchemaVersion = 2;

  std::int64_t schemaVersion = kCurrentSchemaVersion;
  double updatedEpochSec = 0;
  std::set<std::string> visitedApps;        // raw values of NimbrelAppID
  std::set<std::string> milestones;         // "shared_first_blueprint", "used_handsfree_voice", ...
  std::set<std::string> unlockedRewardIDs;  // ids of the reward table
  std::int64_t sharedBlueprintCount = 0;    // running maximum, not a sum
  std::int64_t voiceCommandsExecuted = 0;   // running maximum, not a sum
  std::map<std::string, double> bestMetrics;

  friend bool operator==(const NimbrelStudioProfile&, const NimbrelStudioProfile&) = default;

  // schemaVersion 2, the given time, everything else empty.
  static NimbrelStudioProfile fresh(double nowEpochSec);

  // Field-wise join: larger version and counters, newer timestamp (ties to `b`), set unions, and
  // per metric the larger value (ties to `b`). Commutative, associative and idempotent apart
  // from values that are not numbers.
  static NimbrelStudioProfile mergeCRDT(const NimbrelStudioProfile& a, const NimbrelStudioProfile& b);

  // SHA-256 of the canonical form's JSON as 64 lower-case hex digits; the timestamp is not part
  // of it. Empty if the canonical form cannot be written (a metric that is NaN or infinite).
  std::string canonicalSHA256() const;

  // The stored form: eight keys, sorted, no whitespace. No value if a metric is not finite.
  std::optional<std::string> encodeJSON() const;
  nlohmann::json toJSONValue() const;

  // No value unless all eight keys are present with the right types; other keys are ignored.
  static std::optional<NimbrelStudioProfile> decodeJSON(std::string_view text);
  static std::optional<NimbrelStudioProfile> fromJSONValue(const nlohmann::json& object);
};

}  // namespace nimbrel
