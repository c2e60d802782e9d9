/*
 * Keeps one app's ledger by merging changes instead of overwriting. A save puts its single change
 * into an otherwise empty ledger and passes it to mergeAndPersist(), which merges it into memory,
 * then with the stored copies, and finally folds the written result back into memory. The mutex is
 * not held across the store access, so currentLedger() need not wait for it.
 */
#include "platform/portfolio/nimbrel_cloud_workspace_sync.h"

#include "core/blueprint/nimbrel_ugc_share_codec.h"

namespace nimbrel {

namespace {

// Gives no value both for an absent copy and for one that fails to decode; callers that must tell
// these apart also check the raw bytes.
std::optional<UniversalWorkspaceLedger> decodeStored(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return UniversalWorkspaceLedger::decodeJSON(*bytes);
}

}  // namespace

// load() reads the members stores_ and key_, so both must stay declared before ledger_. The
// parameter has been moved from by then.
NimbrelCloudWorkspaceSync::NimbrelCloudWorkspaceSync(NimbrelAppID appID, PortfolioStores stores)
    : appID_(appID),
      key_(std::string(kWorkspaceLedgerKeyPrefix) + std::string(rawValue(appID))),
      stores_(std::move(stores)),
      ledger_(load(stores_, key_, rawValue(appID))) {}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::load(const PortfolioStores& stores,
                                                         const std::string& key,
                                                         std::string_view appRawValue) {
  const auto copies = stores.read(key);
  const auto local = decodeStored(copies.local);
  const auto cloud = decodeStored(copies.cloud);
  if (local && cloud) return UniversalWorkspaceLedger::mergeCRDT(*local, *cloud);
  if (local) return *local;
  if (cloud) return *cloud;
  // With no readable copy in either store, the ledger starts empty, stamped with the current time.
  return {std::string(appRawValue), nowEpochSec(), {}, {}, {}};
}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::currentLedger() const {
  std::lock_guard guard(lock_);
  return ledger_;
}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::incoming() const {
  return {std::string(rawValue(appID_)), nowEpochSec(), {}, {}, {}};
}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::saveBlueprint(std::string_view id,
                                                                  const Nimbrel3DBlueprint& blueprint) {
  const BlueprintSharePackage package = NimbrelUGCShareCodec::encode(blueprint);
  if (!package.isValid) return currentLedger();
  UniversalWorkspaceLedger entry = incoming();
  // The map is new, so this always inserts; a clash with an existing id is settled in the merge.
  entry.savedBlueprintsByID.emplace(std::string(id), package.shareCode);
  return mergeAndPersist(entry);
}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::recordHighScore(std::string_view key,
                                                                    std::int64_t value) {
  UniversalWorkspaceLedger entry = incoming();
  entry.highScores.emplace(std::string(key), value);
  return mergeAndPersist(entry);
}

UniversalWorkspaceLedger NimbrelCloudWorkspaceSync::mergeAndPersist(
    const UniversalWorkspaceLedger& incoming) {
  UniversalWorkspaceLedger merged;
  {
    // This scope ends before the store call, and the callback below works on locals without taking
    // the lock.
    std::lock_guard guard(lock_);
    ledger_ = UniversalWorkspaceLedger::mergeCRDT(ledger_, incoming);
    merged = ledger_;
  }
  // The stored copies are merged in as incoming copies under both key locks, so a save made by
  // another instance or app since this one loaded is kept, and both stores get the same bytes.
  std::optional<UniversalWorkspaceLedger> written;
  const StoreWriteStatus status = stores_.mergeAndWrite(key_, [&](const PortfolioStores::Copies& stored) {
    const auto local = decodeStored(stored.local);
    const auto cloud = decodeStored(stored.cloud);
    PortfolioStores::Merged result;
    // Set only when bytes exist but do not decode; an absent copy leaves it false.
    result.localUnreadable = stored.local && !local;
    result.cloudUnreadable = stored.cloud && !cloud;
    UniversalWorkspaceLedger ledger = merged;
    if (local) ledger = UniversalWorkspaceLedger::mergeCRDT(ledger, *local);
    if (cloud) ledger = UniversalWorkspaceLedger::mergeCRDT(ledger, *cloud);
    result.bytes = ledger.encodeJSON();
    // Stays empty when encoding fails, and the change then lives on in memory alone.
    if (result.bytes) written = std::move(ledger);
    return result;
  });
  std::lock_guard guard(lock_);
  lastWriteStatus_ = status;
  if (!written) return merged;
  // Merged, not assigned: another thread may have added its change to ledger_ while the lock was
  // free, and assignment would drop it. The returned ledger may lack that change.
  ledger_ = UniversalWorkspaceLedger::mergeCRDT(ledger_, *written);
  return *written;
}

std::optional<StoreWriteStatus> NimbrelCloudWorkspaceSync::lastWriteStatus() const {
  std::lock_guard guard(lock_);
  return lastWriteStatus_;
}

}  // namespace nimbrel
