// Share-code encode and decode for the store's blueprint and for a full 256-node blueprint.
// Targets: median under 20 us each for the store's blueprint, under 200 us each for 256 nodes.
// The JSON pair compares the blueprint's one-pass reader with the general record reader on the
// same text: the one-pass reader is kept only while it is measurably faster.
// Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true for medians.
#include <benchmark/benchmark.h>

#include <string>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"

namespace {

using namespace nimbrel;

Nimbrel3DBlueprint storeBlueprint() {
  return {1,
          BlueprintSceneKind::defenseArena,
          "Alpine Pitch 3840m · 3 Pitons",
          "alpenglow",
          {{"altM", 3840.0}, {"pitons", 3.0}, {"windKt", 24.0}},
          {{"belayLocked", true}},
          {}};
}

// A full route: 256 pieces of gear spread up the face, as an app would place them.
Nimbrel3DBlueprint fullBlueprint() {
  auto b = storeBlueprint();
  const char* kinds[] = {"piton", "cam", "nut", "bolt", "sling", "crate", "anchor", "rope_marker"};
  for (int i = 0; i < 256; ++i) {
    const float f = static_cast<float>(i);
    b.nodes.push_back({kinds[i % 8], -3.5f + 0.37f * static_cast<float>(i % 19), 1.2f * f,
                       -0.85f + 0.013f * f, static_cast<float>((i * 37) % 360),
                       0.75f + 0.01f * static_cast<float>(i % 50)});
  }
  return b;
}

void encodeBench(benchmark::State& state, const Nimbrel3DBlueprint& b) {
  for (auto _ : state) {
    auto package = NimbrelUGCShareCodec::encode(b);
    benchmark::DoNotOptimize(package);
  }
}

void decodeBench(benchmark::State& state, const Nimbrel3DBlueprint& b) {
  const std::string code = NimbrelUGCShareCodec::encode(b).shareCode;
  if (!NimbrelUGCShareCodec::decode(code)) state.SkipWithError("share code does not decode");
  for (auto _ : state) {
    auto decoded = NimbrelUGCShareCodec::decode(code);
    benchmark::DoNotOptimize(decoded);
  }
}

template <auto Read>
void readJsonBench(benchmark::State& state, const Nimbrel3DBlueprint& b) {
  const std::string text = writeBlueprintJson(b).value_or("");
  if (!Read(text)) state.SkipWithError("blueprint JSON does not read");
  for (auto _ : state) {
    auto read = Read(text);
    benchmark::DoNotOptimize(read);
  }
}

void BM_EncodeStoreBlueprint(benchmark::State& state) {
  encodeBench(state, storeBlueprint());
}
void BM_DecodeStoreBlueprint(benchmark::State& state) {
  decodeBench(state, storeBlueprint());
}
void BM_Encode256Nodes(benchmark::State& state) {
  encodeBench(state, fullBlueprint());
}
void BM_Decode256Nodes(benchmark::State& state) {
  decodeBench(state, fullBlueprint());
}

void BM_ReadJsonOnePassStoreBlueprint(benchmark::State& state) {
  readJsonBench<readBlueprintJson>(state, storeBlueprint());
}
void BM_ReadJsonGeneralStoreBlueprint(benchmark::State& state) {
  readJsonBench<readBlueprintJsonGeneral>(state, storeBlueprint());
}
void BM_ReadJsonOnePass256Nodes(benchmark::State& state) {
  readJsonBench<readBlueprintJson>(state, fullBlueprint());
}
void BM_ReadJsonGeneral256Nodes(benchmark::State& state) {
  readJsonBench<readBlueprintJsonGeneral>(state, fullBlueprint());
}

BENCHMARK(BM_EncodeStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode256Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode256Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJsonOnePassStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJsonGeneralStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJsonOnePass256Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadJsonGeneral256Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
