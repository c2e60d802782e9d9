// An app's workspace record: saved blueprints (as share codes), high scores and preferences. A
// state-based CRDT whose entries are decided by the timestamps of the whole ledgers.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

inline constexpr std::string_view kWorkspaceLedgerKeyPrefix = "com.nimbrel.workspace_crdt.";

struct UniversalWorkspaceLedger {
  std::string appID;  // raw value of the owning NimbrelAppID
  double updatedEpochSec = 0;
  std::map<std::string, std::string> savedBlueprintsByID;  // blueprint id -> share code
  std::map<std::string, std::int64_t> highScores;
  std::map<std::string, std::string> preferences;

  friend bool operator==(const UniversalWorkspaceLedger&, const UniversalWorkspaceLedger&) = default;

  // `a` is the base, `b` the incoming copy. appID stays a's; blueprints and preferences take b's
  // value for keys a lacks, or for every key when a's timestamp is not later than b's; high
  // scores keep the larger value; the timestamp is the later one (ties to b). Nothing is removed.
  static UniversalWorkspaceLedger mergeCRDT(const UniversalWorkspaceLedger& a,
                                            const UniversalWorkspaceLedger& b);

  // SHA-256 of exactly the bytes encodeJSON() writes, as 64 lower-case hex digits; empty if the
  // ledger cannot be written.
  std::string canonicalSHA256() const;

  // Five keys, all keys sorted (maps included), no whitespace. No value if the timestamp is not
  // finite or a text is not valid UTF-8.
  std::optional<std::string> encodeJSON() const;
  nlohmann::json toJSONValue() const;

  // No value unless all five keys are present with the right types; other keys are ignored.
  static std::optional<UniversalWorkspaceLedger> decodeJSON(std::string_view text);
};

}  // namespace nimbrel
