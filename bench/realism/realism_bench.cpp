// Baker, radiance cache and debris step timings.
#include <benchmark/benchmark.h>

#include "core/physics/voronoi_fracture_debris.h"
#include "core/realism/neural_radiance_cache.h"
#include "core/realism/procedural_weathering_baker.h"

namespace nimbrel {
namespace {

void BM_BakeWeathering(benchmark::State& state) {
  // The first argument is the preset's raw enum value and is cast without a range check, so each
  // Args row must name an existing preset.
  const auto preset = static_cast<WeatheringMaterialPreset>(state.range(0));
  const int dimension = static_cast<int>(state.range(1));
  for (auto _ : state) {
    BakedPBRTextureSet set = ProceduralWeatheringBaker::bake(preset, dimension, 4301);
    benchmark::DoNotOptimize(set.normalRGBA.data());
  }
  state.SetLabel(std::string(rawValue(preset)));
}
// Each pair is preset value, then dimension. Preset 1 runs at both 64 and 256, which shows how the
// bake time grows with size.
BENCHMARK(BM_BakeWeathering)
    ->Args({1, 64})
    ->Args({0, 64})
    ->Args({2, 64})
    ->Args({1, 256})
    ->Unit(benchmark::kMicrosecond);

void BM_SceneBounceFill(benchmark::State& state) {
  for (auto _ : state) {
    Vec3f fill = NimbrelNeuralRadianceCache::computeSceneBounceFill({4, 6, 6}, {0.95f, 0.76f, 0.54f},
                                                                    {0.42f, 0.66f, 0.94f}, {0, 1.4f, 0});
    benchmark::DoNotOptimize(fill);
  }
}
BENCHMARK(BM_SceneBounceFill)->Unit(benchmark::kMicrosecond);

void BM_RadianceQuery1024(benchmark::State& state) {
  // Built before the timed loop, so construction is not measured and every iteration queries the
  // same cache.
  NimbrelNeuralRadianceCache cache(6191129159936ull);
  for (auto _ : state) {
    float sum = 0.0f;
    // One iteration is 1024 queries, from (0, 1.5, 0) to (10.23, 1.5, -20.46); divide the reported
    // time by 1024 for one query. Summing x keeps each result in use.
    for (int i = 0; i < 1024; ++i) sum += cache.queryRadiance({0.01f * i, 1.5f, -0.02f * i}).x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RadianceQuery1024)->Unit(benchmark::kMicrosecond);

// The scene's debris: the opening burst of 5 and a rockfall burst of 8 in flight.
void BM_DebrisStep(benchmark::State& state) {
  VoronoiFractureDebris debris;
  debris.burst({0.3f, 5.2f, 0.95f}, static_cast<int>(state.range(0)), -0.4f);
  int steps = 0;
  for (auto _ : state) {
    debris.step(1.0f / 60.0f);
    benchmark::DoNotOptimize(debris.shards().data());
    if (++steps == 150) {  // restart before everything freezes so every step moves shards
      state.PauseTiming();
      debris.clear();
      debris.burst({0.3f, 5.2f, 0.95f}, static_cast<int>(state.range(0)), -0.4f);
      // Without this the equality test would not match again and the shards would run on past 150
      // steps, 2.5 simulated seconds.
      steps = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DebrisStep)->Arg(8)->Arg(64)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace nimbrel
