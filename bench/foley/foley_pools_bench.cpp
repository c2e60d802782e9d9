// Synthesis of every foley pool (32 variants, about 0.4 million stereo frames), as done once when
// the shared player is first touched: the real build (threads included, wall time), and the
// same work on one thread for the total CPU it costs.
#include <benchmark/benchmark.h>

#include "core/foley/foley_synthesis.h"

namespace {

void BM_BuildAllFoleyPools(benchmark::State& state) {
  for (auto _ : state) {
    nimbrel::FoleyPools pools;
    const auto report = nimbrel::buildFoleyPools(pools);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_BuildAllFoleyPools)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_SynthesizeAllVariantsOnOneThread(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto cue : nimbrel::kAllFoleyCues) {
      for (int v = 0; v < nimbrel::kFoleyVariantsPerCue; ++v) {
        benchmark::DoNotOptimize(nimbrel::synthesizeFoleyVariant(cue, v));
      }
    }
  }
}
BENCHMARK(BM_SynthesizeAllVariantsOnOneThread)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
