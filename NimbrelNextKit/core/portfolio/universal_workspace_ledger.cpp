/*
 * Reconciles two copies of a workspace ledger and converts ledgers to and from their stored JSON.
 * The merge starts from one copy and folds the other in under two rules: text entries follow the
 * later ledger, while scores compare value by value. Encoding and hashing share one byte form, and
 * decoding yields either a full ledger or nothing.
 */
#include "core/portfolio/universal_workspace_ledger.h"

#include <algorithm>

#include "core/portfolio/stored_record_limits.h"
#include "core/util/canonical_json.h"
#include "core/util/json_record.h"
#include "core/util/sha256.h"

namespace nimbrel {

namespace {

constexpr std::size_t kMaxDepth = 32;

// Steps 2 and 4 of the merge: the decision uses the whole ledgers' timestamps. A NaN timestamp
// makes the comparison false, so a's entries stay.
void mergeByLedgerTime(std::map<std::string, std::string>& result,
                       const std::map<std::string, std::string>& incoming, bool incomingWins) {
  for (const auto& [key, value] : incoming) {
    const auto it = result.find(key);
    if (it == result.end()) {
      result.emplace(key, value);
    } else if (incomingWins) {
      it->second = value;
    }
  }
}

}  // namespace

UniversalWorkspaceLedger UniversalWorkspaceLedger::mergeCRDT(const UniversalWorkspaceLedger& a,
                                                             const UniversalWorkspaceLedger& b) {
  // Copying a keeps its appID and the entries b does not have. b's appID is not looked at, so
  // pairing ledgers of the same app is up to the caller.
  UniversalWorkspaceLedger out = a;
  // Decided once for both text maps. With a at 100 and b at 200, b's preference replaces a's under
  // the same key; with b at 50, b only adds keys that a lacks.
  const bool incomingWins = a.updatedEpochSec <= b.updatedEpochSec;
  mergeByLedgerTime(out.savedBlueprintsByID, b.savedBlueprintsByID, incomingWins);
  for (const auto& [key, value] : b.highScores) {
    // emplace() leaves an existing score alone and returns its position, so one lookup serves both
    // cases. Scores 10 and 7 give 10, whichever ledger is newer.
    const auto [it, inserted] = out.highScores.emplace(key, value);
    if (!inserted) it->second = std::max(it->second, value);
  }
  mergeByLedgerTime(out.preferences, b.preferences, incomingWins);
  out.updatedEpochSec = incomingWins ? b.updatedEpochSec : a.updatedEpochSec;
  return out;
}

nlohmann::json UniversalWorkspaceLedger::toJSONValue() const {
  // Starting from object() writes an empty map as {} and not as null.
  auto blueprints = nlohmann::json::object();
  for (const auto& [k, v] : savedBlueprintsByID) blueprints[k] = v;
  auto scores = nlohmann::json::object();
  for (const auto& [k, v] : highScores) scores[k] = v;
  auto prefs = nlohmann::json::object();
  for (const auto& [k, v] : preferences) prefs[k] = v;
  return {{"appID", appID},
          {"updatedEpochSec", updatedEpochSec},
          {"savedBlueprintsByID", std::move(blueprints)},
          {"highScores", std::move(scores)},
          {"preferences", std::move(prefs)}};
}

std::optional<std::string> UniversalWorkspaceLedger::encodeJSON() const {
  return writeCanonicalJson(toJSONValue());
}

std::string UniversalWorkspaceLedger::canonicalSHA256() const {
  // The timestamp is part of these bytes, so ledgers with equal entries but different times have
  // different digests, unlike the studio profile's.
  const auto bytes = encodeJSON();
  if (!bytes) return {};
  return toLowerHex(sha256(*bytes));
}

std::optional<UniversalWorkspaceLedger> UniversalWorkspaceLedger::decodeJSON(std::string_view text) {
  using namespace json_record;
  const auto object = parseObject(text, kMaxStoredRecordBytes, kMaxDepth);
  if (!object) return std::nullopt;
  auto appID = stringAt(*object, "appID");
  auto updated = numberAt(*object, "updatedEpochSec");
  auto blueprints = stringMapAt(*object, "savedBlueprintsByID");
  auto scores = int64MapAt(*object, "highScores");
  auto prefs = stringMapAt(*object, "preferences");
  if (!appID || !updated || !blueprints || !scores || !prefs) return std::nullopt;
  // Fields are filled by position. Blueprints and preferences have the same type, so the compiler
  // would not notice if they were swapped.
  return UniversalWorkspaceLedger{std::move(*appID), *updated, std::move(*blueprints), std::move(*scores),
                                  std::move(*prefs)};
}

}  // namespace nimbrel
