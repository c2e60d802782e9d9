// Owns one app's workspace ledger in memory: loads it from the local and the shared store, merges
// saves into it and writes the result to both stores. Thread-safe. Nothing is cached between
// instances, so a new instance sees what the stores hold when it is made.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "core/portfolio/universal_workspace_ledger.h"
#include "platform/portfolio/portfolio_stores.h"

namespace nimbrel {

class NimbrelCloudWorkspaceSync {
 public:
  // Loads and merges both stores' copies (local as the base); writes nothing.
  explicit NimbrelCloudWorkspaceSync(NimbrelAppID appID,
                                     PortfolioStores stores = PortfolioStores::standard());

  // "com.nimbrel.workspace_crdt." + the app's raw value.
  const std::string& key() const { return key_; }

  UniversalWorkspaceLedger currentLedger() const;

  // Saves the blueprint's share code under `id`. A blueprint whose share package is not valid
  // changes nothing and the current ledger is returned.
  UniversalWorkspaceLedger saveBlueprint(std::string_view id, const Nimbrel3DBlueprint& blueprint);
  // Keeps the larger of the stored and the given score.
  UniversalWorkspaceLedger recordHighScore(std::string_view key, std::int64_t value);

  // Merges `incoming` into the in-memory ledger and writes the result to both stores, merged
  // with what they hold. Returns the ledger as written (or as merged, if it cannot be encoded and
  // so is not written); lastWriteStatus() says which stores it reached.
  UniversalWorkspaceLedger mergeAndPersist(const UniversalWorkspaceLedger& incoming);

  // Where the latest save of this instance went; no value before the first save (a blueprint
  // whose share package is not valid saves nothing). A store left unwritten is also named, with
  // the reason, on stderr.
  std::optional<StoreWriteStatus> lastWriteStatus() const;

 private:
  static UniversalWorkspaceLedger load(const PortfolioStores& stores, const std::string& key,
                                       std::string_view appRawValue);
  UniversalWorkspaceLedger incoming() const;

  NimbrelAppID appID_;
  std::string key_;
  PortfolioStores stores_;
  mutable std::mutex lock_;  // guards ledger_ and lastWriteStatus_
  UniversalWorkspaceLedger ledger_;
  std::optional<StoreWriteStatus> lastWriteStatus_;
};

}  // namespace nimbrel
