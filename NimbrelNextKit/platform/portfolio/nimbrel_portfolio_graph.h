// The process-wide owner of the studio profile: loads it from the local and the shared store,
// merges every new event into it, unlocks cross-app rewards, writes the result back to both
// stores, and evaluates it into what the studio pass shows. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/portfolio/cross_app_rewards.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "core/portfolio/nimbrel_studio_profile.h"
#include "platform/portfolio/portfolio_stores.h"
#include "platform/storage/folder_watch.h"

namespace nimbrel {

class NimbrelPortfolioGraph {
 public:
  // The same key in both stores and in every app of the portfolio.
  static constexpr std::string_view kStorageKey = "com.nimbrel.studio_portfolio_graph_crdt_v2";

  // The process-wide instance on the standard stores, made on first use with no initial profile.
  static NimbrelPortfolioGraph& shared();

  // With no initial profile the live copy is the merge of both stores' copies (or a fresh
  // profile); nothing is written. With `watchSharedStore`, a change to the profile in the shared
  // store made by any process is merged in and written back, on the watch's thread.
  explicit NimbrelPortfolioGraph(std::optional<NimbrelStudioProfile> initialProfile = std::nullopt,
                                 PortfolioStores stores = PortfolioStores::standard(),
                                 bool watchSharedStore = true);
  ~NimbrelPortfolioGraph();
  NimbrelPortfolioGraph(const NimbrelPortfolioGraph&) = delete;
  NimbrelPortfolioGraph& operator=(const NimbrelPortfolioGraph&) = delete;

  NimbrelStudioProfile currentProfile() const;

  // Merges `incoming` into the live copy and what both stores hold, adds the ids of the rewards
  // the result unlocks, and writes it to both stores. Returns the merged profile, which is also
  // the live copy, whether or not it reached the stores: lastWriteStatus() says where it went.
  NimbrelStudioProfile mergeAndSave(const NimbrelStudioProfile& incoming);
  // mergeAndSave of both stores' current copies.
  NimbrelStudioProfile syncFromCloud();

  // A visit of `app`, with an optional milestone and an optional metric (kept only when both the
  // key and a finite value are given).
  PortfolioGraphSnapshot recordVisit(NimbrelAppID app, std::optional<std::string> milestone = std::nullopt,
                                     std::optional<std::string> metricKey = std::nullopt,
                                     std::optional<double> metricValue = std::nullopt);
  // Where the latest save of this instance went (every operation above that returns a profile
  // or a snapshot saves); no value before the first save. A store left unwritten is also named,
  // with the reason, on stderr.
  std::optional<StoreWriteStatus> lastWriteStatus() const;

  // A visit plus the milestone "used_handsfree_voice" and one more voice command, counted from
  // the highest count the live copy or either store holds when the save takes the key locks.
  PortfolioGraphSnapshot recordVoiceCommand(NimbrelAppID app);
  // The same record, kept off the calling thread's disk time: the live copy (currentProfile and
  // every snapshot) counts the command at once, and the graph's writer thread saves it to both
  // stores soon after, counted on top of what the stores hold then, exactly as above. Commands
  // queued in a burst share one save. Any save made before the writer's also carries them.
  PortfolioGraphSnapshot queueVoiceCommand(NimbrelAppID app);
  // Blocks until every queued command has been saved (or its save has failed: lastWriteStatus()
  // and stderr say where). The destructor waits the same way.
  void waitForQueuedSaves();

  // A visit plus the milestone "shared_first_blueprint" and one more shared blueprint, counted
  // like voice commands.
  PortfolioGraphSnapshot recordBlueprintShared(NimbrelAppID app);

  static std::vector<CrossAppReward> buildRewards(const NimbrelStudioProfile& profile);
  static PortfolioGraphSnapshot evaluate(const NimbrelStudioProfile& profile, NimbrelAppID currentApp);

 private:
  template <typename Build>
  NimbrelStudioProfile mergeBuiltAndSave(Build build);
  static NimbrelStudioProfile loadMerged(const PortfolioStores& stores);
  void onSharedStoreChanged(const std::string& key);
  // Both under `lock_`: the live copy with the queued commands counted in, and the queued
  // commands moved into `base` (the queue is then empty).
  NimbrelStudioProfile withQueuedCommands(const NimbrelStudioProfile& base) const;
  NimbrelStudioProfile takeQueuedCommands(const NimbrelStudioProfile& base);
  void runWriter();

  PortfolioStores stores_;
  mutable std::mutex lock_;      // guards cached_ and lastWriteStatus_
  NimbrelStudioProfile cached_;  // the live merged copy
  std::optional<StoreWriteStatus> lastWriteStatus_;
  // Voice commands counted in the live copy and not yet saved: how many, and the apps they came
  // from. Guarded by `lock_`; `queueChanged_` wakes the writer and those waiting for it.
  std::int64_t queuedVoiceCommands_ = 0;
  std::set<std::string> queuedVoiceApps_;
  bool writerBusy_ = false;
  bool stopping_ = false;
  std::condition_variable queueChanged_;
  std::thread writer_;  // started by the first queued command
  // Declared last: destroyed first, so its thread stops before anything it uses goes away.
  std::unique_ptr<FolderWatch> watch_;
};

}  // namespace nimbrel
