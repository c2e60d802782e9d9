// Cost of recording one voice command in the studio profile, including the merge with what both
// stores hold and the durable atomic write of the result to both (fsync of the file and of its
// folder, per store). The stores live in a fresh folder under $TMPDIR (this machine's disk), or
// under /dev/shm for the variant that shows the cost without the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/portfolio/nimbrel_portfolio_graph.h"

namespace {

namespace fs = std::filesystem;

class TempStores {
 public:
  explicit TempStores(const fs::path& base) {
    std::string pattern = (base / "nimbrel-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempStores() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  nimbrel::PortfolioStores stores() const {
    return {nimbrel::FolderKeyValueStore(root_ / "local"), nimbrel::FolderKeyValueStore(root_ / "cloud")};
  }

 private:
  fs::path root_;
};

void recordVoice(benchmark::State& state, const fs::path& base, bool watch) {
  TempStores dirs(base);
  nimbrel::NimbrelPortfolioGraph graph(std::nullopt, dirs.stores(), watch);
  graph.recordVisit(nimbrel::NimbrelAppID::tidewatch);  // both stores exist and hold a profile
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph.recordVoiceCommand(nimbrel::NimbrelAppID::tidewatch));
  }
}

void BM_RecordVoiceCommand_Disk(benchmark::State& state) {
  recordVoice(state, fs::temp_directory_path(), true);
}
void BM_RecordVoiceCommand_DiskNoWatch(benchmark::State& state) {
  recordVoice(state, fs::temp_directory_path(), false);
}
void BM_RecordVoiceCommand_Shm(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  recordVoice(state, "/dev/shm", true);
}

BENCHMARK(BM_RecordVoiceCommand_Disk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_RecordVoiceCommand_DiskNoWatch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_RecordVoiceCommand_Shm)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->UseRealTime();

}  // namespace
