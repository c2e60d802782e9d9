#include "platform/portfolio/nimbrel_portfolio_graph.h"

#include <cmath>

namespace nimbrel {

namespace {

std::optional<NimbrelStudioProfile> decodeStored(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return NimbrelStudioProfile::decodeJSON(*bytes);
}

NimbrelStudioProfile incomingVisit(NimbrelAppID app) {
  NimbrelStudioProfile profile = NimbrelStudioProfile::fresh(nowEpochSec());
  profile.visitedApps.insert(std::string(rawValue(app)));
  return profile;
}

}  // namespace

NimbrelPortfolioGraph& NimbrelPortfolioGraph::shared() {
  static NimbrelPortfolioGraph instance;
  return instance;
}

NimbrelPortfolioGraph::NimbrelPortfolioGraph(std::optional<NimbrelStudioProfile> initialProfile,
                                             PortfolioStores stores, bool watchSharedStore)
    : stores_(std::move(stores)) {
  cached_ = initialProfile ? std::move(*initialProfile) : loadMerged(stores_);
  if (watchSharedStore) {
    watch_ = std::make_unique<FolderWatch>(stores_.cloud.directory(),
                                           [this](const std::string& key) { onSharedStoreChanged(key); });
  }
}

NimbrelPortfolioGraph::~NimbrelPortfolioGraph() {
  watch_.reset();
}

NimbrelStudioProfile NimbrelPortfolioGraph::loadMerged(const PortfolioStores& stores) {
  const auto copies = stores.read(kStorageKey);
  const auto local = decodeStored(copies.local);
  const auto cloud = decodeStored(copies.cloud);
  if (local && cloud) return NimbrelStudioProfile::mergeCRDT(*local, *cloud);
  if (local) return *local;
  if (cloud) return *cloud;
  return NimbrelStudioProfile::fresh(nowEpochSec());
}

NimbrelStudioProfile NimbrelPortfolioGraph::currentProfile() const {
  std::lock_guard guard(lock_);
  return cached_;
}

template <typename Build>
NimbrelStudioProfile NimbrelPortfolioGraph::mergeBuiltAndSave(Build build) {
  NimbrelStudioProfile merged;
  {
    // Building the incoming copy from the live one and merging it is one step, so two threads
    // recording at once never count the same increment twice.
    std::lock_guard guard(lock_);
    merged = withUnlockedRewards(NimbrelStudioProfile::mergeCRDT(cached_, build(cached_)));
    cached_ = merged;
  }
  return persist(merged);
}

NimbrelStudioProfile NimbrelPortfolioGraph::mergeAndSave(const NimbrelStudioProfile& incoming) {
  return mergeBuiltAndSave([&incoming](const NimbrelStudioProfile&) { return incoming; });
}

// Written under both stores' key locks as the merge of this copy with what each store holds, so
// another app's save between our load and this write is kept rather than overwritten.
NimbrelStudioProfile NimbrelPortfolioGraph::persist(const NimbrelStudioProfile& merged) {
  std::optional<NimbrelStudioProfile> written;
  stores_.mergeAndWrite(kStorageKey,
                        [&](const PortfolioStores::Copies& stored) -> std::optional<std::string> {
                          NimbrelStudioProfile result = merged;
                          if (const auto local = decodeStored(stored.local))
                            result = NimbrelStudioProfile::mergeCRDT(result, *local);
                          if (const auto cloud = decodeStored(stored.cloud))
                            result = NimbrelStudioProfile::mergeCRDT(result, *cloud);
                          result = withUnlockedRewards(std::move(result));
                          auto bytes = result.encodeJSON();
                          if (bytes) written = std::move(result);
                          return bytes;
                        });
  if (!written) return merged;
  std::lock_guard guard(lock_);
  cached_ = NimbrelStudioProfile::mergeCRDT(cached_, *written);
  return *written;
}

NimbrelStudioProfile NimbrelPortfolioGraph::syncFromCloud() {
  return mergeAndSave(loadMerged(stores_));
}

void NimbrelPortfolioGraph::onSharedStoreChanged(const std::string& key) {
  // Our own writes come back here too; they merge to what is stored, so nothing is rewritten and
  // the notices stop.
  if (key == kStorageKey) syncFromCloud();
}

PortfolioGraphSnapshot NimbrelPortfolioGraph::recordVisit(NimbrelAppID app,
                                                          std::optional<std::string> milestone,
                                                          std::optional<std::string> metricKey,
                                                          std::optional<double> metricValue) {
  NimbrelStudioProfile incoming = incomingVisit(app);
  if (milestone) incoming.milestones.insert(std::move(*milestone));
  // An infinite best value could never be written again and would freeze the stored profile, so
  // only finite values are recorded.
  if (metricKey && metricValue && std::isfinite(*metricValue))
    incoming.bestMetrics[*metricKey] = *metricValue;
  return evaluate(mergeAndSave(incoming), app);
}

PortfolioGraphSnapshot NimbrelPortfolioGraph::recordVoiceCommand(NimbrelAppID app) {
  const auto merged = mergeBuiltAndSave([app](const NimbrelStudioProfile& live) {
    NimbrelStudioProfile incoming = incomingVisit(app);
    incoming.milestones.insert(std::string(kMilestoneUsedHandsfreeVoice));
    incoming.voiceCommandsExecuted = live.voiceCommandsExecuted + 1;
    return incoming;
  });
  return evaluate(merged, app);
}

PortfolioGraphSnapshot NimbrelPortfolioGraph::recordBlueprintShared(NimbrelAppID app) {
  const auto merged = mergeBuiltAndSave([app](const NimbrelStudioProfile& live) {
    NimbrelStudioProfile incoming = incomingVisit(app);
    incoming.milestones.insert(std::string(kMilestoneSharedFirstBlueprint));
    incoming.sharedBlueprintCount = live.sharedBlueprintCount + 1;
    return incoming;
  });
  return evaluate(merged, app);
}

std::vector<CrossAppReward> NimbrelPortfolioGraph::buildRewards(const NimbrelStudioProfile& profile) {
  return buildCrossAppRewards(profile);
}

PortfolioGraphSnapshot NimbrelPortfolioGraph::evaluate(const NimbrelStudioProfile& profile,
                                                       NimbrelAppID currentApp) {
  return evaluatePortfolio(profile, currentApp);
}

}  // namespace nimbrel
