// The cost of play() on the calling thread with the output chain already running: a cursor step
// and a hand-over to the audio thread, no synthesis and no sample copies. The chain plays into a
// clock-paced fakesink, which consumes audio in real time as a sound card would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace {

using nimbrel::FoleyPlayQueue;
using nimbrel::NimbrelSoundFab3Foley;
using nimbrel::SoundFab3FoleyCue;

void BM_PlayOnRunningChain(benchmark::State& state) {
  NimbrelSoundFab3Foley foley(nimbrel::FoleySink::device("fakesink"));
  foley.play(SoundFab3FoleyCue::uiGlassConfirm);  // builds and starts the chain
  while (!foley.outputChain()->startSettled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::size_t i = 0;
  for (auto _ : state) {
    foley.play(nimbrel::kAllFoleyCues[i++ % nimbrel::kAllFoleyCues.size()]);
  }
  state.counters["waiting"] = static_cast<double>(foley.outputChain()->waitingPlays());
}
// Each repetition is a fresh player and stays below the 64-play queue, so every timed play is a
// real hand-over and none is a drop.
BENCHMARK(BM_PlayOnRunningChain)->Iterations(48)->Repetitions(25)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The one-off cost of the first play on the calling thread: building the pipeline (the device
// itself is opened on a GStreamer worker thread).
void BM_FirstPlayBuildsTheChain(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto foley = std::make_unique<NimbrelSoundFab3Foley>(nimbrel::FoleySink::device("fakesink"));
    state.ResumeTiming();
    foley->play(SoundFab3FoleyCue::timberStep);
    state.PauseTiming();
    foley.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPlayBuildsTheChain)->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
