// Main-thread CPU cost of one frame task in the real window: store step, debris step and the
// sync of 22 rope links, the crate and the cloud sea. Run under a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <array>

#include "scene_math/rope_link_math.h"
#include "scene_window_fixture.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace {

cragline::testing::SceneWindow& openScene() {
  static cragline::testing::SceneWindow scene;
  static const bool opened = [] {
    if (!scene.open()) return false;
    scene.store->triggerAlpineGustAndRockfall();  // shards in flight, as after a gust
    scene.frames(30);
    scene.grab();
    return true;
  }();
  (void)opened;
  return scene;
}

void BM_FrameTask(benchmark::State& state) {
  cragline::testing::SceneWindow& scene = openScene();
  if (!scene.coordinator) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTask)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_RopeLinkMath(benchmark::State& state) {
  std::array<nimbrel::Vec3f, 14> pts{};
  for (std::size_t i = 0; i < pts.size(); ++i)
    pts[i] = {0.85f - 0.1f * i, 4.18f - 0.15f * i, 0.72f + 0.01f * i};
  std::array<cragline::LinkPose, 13> links{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(cragline::updateRopeLinks(links, pts));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RopeLinkMath);

}  // namespace
