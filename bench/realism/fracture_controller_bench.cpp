// The debris step with its node sync on real Quick 3D models (no window needed).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "platform/realism/voronoi_fracture_controller.h"

Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace nimbrel {
namespace {

QGuiApplication& app() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char name[] = "bench_realism_quick3d";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return *instance;
}

// The scene's two bursts: the opening 5 and a rockfall 8, every shard still flying.
void BM_FractureControllerStep(benchmark::State& state) {
  app();
  QQmlEngine engine;
  VoronoiFractureController fracture(engine);
  auto reset = [&] {
    fracture.clear();
    fracture.burstFracture({0.4f, 5.1f, 0.95f}, WeatheringMaterialPreset::pouredConcrete, 5, -0.4f);
    fracture.burstFracture({0.3f, 5.2f, 0.95f}, WeatheringMaterialPreset::pouredConcrete, 8, -0.4f);
  };
  reset();
  int steps = 0;
  for (auto _ : state) {
    fracture.step(1.0f / 60.0f);
    if (++steps == 60) {
      state.PauseTiming();
      reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      steps = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_FractureControllerStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nimbrel
