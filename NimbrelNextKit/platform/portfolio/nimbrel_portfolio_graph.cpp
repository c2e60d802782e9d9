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
  if (writer_.joinable()) {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    queueChanged_.notify_all();
    writer_.join();  // it saves what is still queued before it returns
  }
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
  return withQueuedCommands(cached_);
}

NimbrelStudioProfile NimbrelPortfolioGraph::withQueuedCommands(const NimbrelStudioProfile& base) const {
  if (queuedVoiceCommands_ == 0) return base;
  NimbrelStudioProfile incoming = NimbrelStudioProfile::fresh(nowEpochSec());
  incoming.visitedApps = queuedVoiceApps_;
  incoming.milestones.insert(std::string(kMilestoneUsedHandsfreeVoice));
  incoming.voiceCommandsExecuted = base.voiceCommandsExecuted + queuedVoiceCommands_;
  return withUnlockedRewards(NimbrelStudioProfile::mergeCRDT(base, incoming));
}

NimbrelStudioProfile NimbrelPortfolioGraph::takeQueuedCommands(const NimbrelStudioProfile& base) {
  NimbrelStudioProfile taken = withQueuedCommands(base);
  queuedVoiceCommands_ = 0;
  queuedVoiceApps_.clear();
  return taken;
}

// The incoming copy is built and merged under both stores' key locks, from the live copy merged
// with what each store holds at that moment: another process's save between our load and this
// one is kept, and an increment counts from the highest count stored anywhere, so concurrent
// recorders in any number of processes never lose one. The live copy is read and replaced under
// `lock_` in the same step, so threads of this process never count an increment twice either,
// even when a store cannot be written. (`lock_` is only ever taken inside the key locks, never
// the other way round.)
template <typename Build>
NimbrelStudioProfile NimbrelPortfolioGraph::mergeBuiltAndSave(Build build) {
  NimbrelStudioProfile merged;
  const StoreWriteStatus status =
      stores_.mergeAndWrite(kStorageKey, [&](const PortfolioStores::Copies& stored) {
        const auto local = decodeStored(stored.local);
        const auto cloud = decodeStored(stored.cloud);
        PortfolioStores::Merged result;
        result.localUnreadable = stored.local && !local;
        result.cloudUnreadable = stored.cloud && !cloud;
        {
          std::lock_guard guard(lock_);
          NimbrelStudioProfile base = cached_;
          if (local) base = NimbrelStudioProfile::mergeCRDT(base, *local);
          if (cloud) base = NimbrelStudioProfile::mergeCRDT(base, *cloud);
          base = takeQueuedCommands(base);
          merged = withUnlockedRewards(NimbrelStudioProfile::mergeCRDT(base, build(base)));
          cached_ = merged;
        }
        result.bytes = merged.encodeJSON();
        return result;
      });
  std::lock_guard guard(lock_);
  lastWriteStatus_ = status;
  return merged;
}

NimbrelStudioProfile NimbrelPortfolioGraph::mergeAndSave(const NimbrelStudioProfile& incoming) {
  return mergeBuiltAndSave([&incoming](const NimbrelStudioProfile&) { return incoming; });
}

std::optional<StoreWriteStatus> NimbrelPortfolioGraph::lastWriteStatus() const {
  std::lock_guard guard(lock_);
  return lastWriteStatus_;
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

PortfolioGraphSnapshot NimbrelPortfolioGraph::queueVoiceCommand(NimbrelAppID app) {
  NimbrelStudioProfile live;
  {
    std::lock_guard guard(lock_);
    ++queuedVoiceCommands_;
    queuedVoiceApps_.insert(std::string(rawValue(app)));
    live = withQueuedCommands(cached_);
    if (!writer_.joinable()) writer_ = std::thread([this] { runWriter(); });
  }
  queueChanged_.notify_all();
  return evaluate(live, app);
}

void NimbrelPortfolioGraph::waitForQueuedSaves() {
  std::unique_lock guard(lock_);
  queueChanged_.wait(guard, [this] { return queuedVoiceCommands_ == 0 && !writerBusy_; });
}

void NimbrelPortfolioGraph::runWriter() {
  std::unique_lock guard(lock_);
  for (;;) {
    queueChanged_.wait(guard, [this] { return queuedVoiceCommands_ > 0 || stopping_; });
    if (queuedVoiceCommands_ == 0) return;  // stopping with nothing left to save
    writerBusy_ = true;
    guard.unlock();
    // The save takes the queued commands inside the stores' key locks.
    mergeBuiltAndSave([](const NimbrelStudioProfile&) { return NimbrelStudioProfile{}; });
    guard.lock();
    writerBusy_ = false;
    queueChanged_.notify_all();
  }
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
