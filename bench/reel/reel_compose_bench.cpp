// Drawing one 1080 x 1920 reel frame into pooled BGRA memory: the backdrop (no snapshot) and a
// landscape snapshot zoomed and panned over the frame.
#include <benchmark/benchmark.h>

#include <QPainter>

#include "core/reel/reel_frame_layout.h"
#include "platform/reel/bgra_frame_pool.h"
#include "platform/reel/reel_frame_painter.h"

namespace {

using namespace nimbrel;

void compose(benchmark::State& state, const QImage& snapshot) {
  const auto pool = BgraFramePool::create(1080, 1920, 1);
  ReelFramePainter painter(snapshot);
  ReelCanvas canvas{1080, 1920, 90, {0.08, 0.88, 0.78}, std::nullopt};
  if (!snapshot.isNull()) canvas.snapshotSize = ReelImageSize{snapshot.width(), snapshot.height()};
  std::int64_t i = 0;
  for (auto _ : state) {
    painter.paint(pool->frame(0)->image, reelFrameLayout(canvas, i));
    benchmark::DoNotOptimize(pool->frame(0)->data[0]);
    i = (i + 1) % 90;
  }
}

void BM_ComposeBackdrop(benchmark::State& state) {
  compose(state, QImage());
}

void BM_ComposeSnapshot(benchmark::State& state) {
  QImage snapshot(1920, 1080, QImage::Format_RGB32);
  QPainter p(&snapshot);
  for (int y = 0; y < 1080; y += 40) p.fillRect(0, y, 1920, 20, QColor::fromHsv(y % 360, 160, 200));
  p.end();
  compose(state, snapshot);
}

// Wall time, with the CPU time of every thread of the process: the raster engine hands parts of
// large fills to Qt's thread pool.
BENCHMARK(BM_ComposeBackdrop)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
