// Cost of one executePhrase as the voice sheet runs it (no spoken reply): the parse, the
// published changes, and counting the command in the shared portfolio graph, whose writer thread
// then saves it durably to both stores, which live in a fresh folder under $TMPDIR (this
// machine's disk). Beside it: executePhrase until that save is on the disk, and the parse alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/voice/nimbrel_offline_voice_director.h"

namespace {

namespace fs = std::filesystem;

const std::array<QString, 4> kPhrases = {"Lock belay", "Drop piton anchor", "Haul supply pack",
                                         "Test storm gust"};

// Points the settings and shared stores at a private folder before the portfolio graph's first
// use, and removes it when the program ends.
class ScratchStores {
 public:
  ScratchStores() {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-voice-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("NIMBREL_CLOUD_DIR", (root_ / "cloud").c_str(), 1);
  }
  ~ScratchStores() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

void BM_ExecutePhrase_Disk(benchmark::State& state) {
  static ScratchStores stores;
  nimbrel::NimbrelOfflineVoiceDirector director(nimbrel::NimbrelAppID::tidewatch,
                                                nimbrel::VoiceAppDomain::cragline);
  director.executePhrase("Lock belay", false);  // both stores exist and hold a profile
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(director.executePhrase(kPhrases[i++ % kPhrases.size()], false));
  }
}

void BM_ExecutePhrase_UntilSaved(benchmark::State& state) {
  static ScratchStores stores;
  nimbrel::NimbrelOfflineVoiceDirector director(nimbrel::NimbrelAppID::tidewatch,
                                                nimbrel::VoiceAppDomain::cragline);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(director.executePhrase(kPhrases[i++ % kPhrases.size()], false));
    nimbrel::NimbrelPortfolioGraph::shared().waitForQueuedSaves();
  }
}

void BM_ParseOnly(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nimbrel::NimbrelVoiceIntentParser::parse(
        kPhrases[i++ % kPhrases.size()].toStdString(), nimbrel::VoiceAppDomain::cragline));
  }
}

BENCHMARK(BM_ExecutePhrase_Disk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_ExecutePhrase_UntilSaved)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
