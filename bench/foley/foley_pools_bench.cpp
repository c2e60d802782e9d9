// Synthesis of every foley pool (32 variants, about 0.4 million stereo frames), as done once when
// the shared player is first touched.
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

}  // namespace
