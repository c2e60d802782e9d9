// One 1920 × 1080 accumulation frame (with history, geometry everywhere, camera moving) on the
// Vulkan device against the CPU reference of the kernel, in the same run. Wall-clock time: the
// GPU driver works on its own threads. Run with --benchmark_repetitions=N for medians.
//   BM_CpuReference          the CPU kernel and history copy
//   BM_Gpu                   record, submit and wait for one frame (inputs already on the GPU)
//   BM_GpuWithTransfers      the same plus uploading both inputs and reading the output back
// all_threads_cpu_ms is the CPU time every thread of the process spent per frame: the work a
// frame costs, whatever else the machine is running.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/gpu/temporal_accumulate_reference.h"
#include "platform/gpu/gpu_texture.h"
#include "platform/gpu/temporal_restir_accumulator.h"
#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel {
namespace {

constexpr std::uint32_t kW = 1920;
constexpr std::uint32_t kH = 1080;

struct Inputs {
  std::vector<std::uint8_t> colour;
  std::vector<Vec4f> position;
  Mat4f viewProj;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs i;
    i.colour.resize(std::size_t{kW} * kH * 4);
    std::uint32_t state = 12345;
    for (std::size_t k = 0; k < i.colour.size(); ++k) {
      state = state * 1664525u + 1013904223u;
      i.colour[k] = k % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    i.position.resize(std::size_t{kW} * kH);
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        // Seen 2.5 pixels to the left and 1.5 up by the previous frame.
        i.position[std::size_t{y} * kW + x] = {((static_cast<float>(x) - 2.0f) / kW) * 2 - 1,
                                               1 - ((static_cast<float>(y) - 1.0f) / kH) * 2, 0.5f, 1};
      }
    }
    return i;
  }();
  return in;
}

// CPU time of every thread of the process (the driver's workers included), in milliseconds.
double processCpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_CpuReference(benchmark::State& state) {
  const Inputs& in = inputs();
  TemporalAccumulatorReference acc;
  acc.accumulate(kW, kH, in.position, in.colour, in.viewProj, 0.1f);
  const double cpuBefore = processCpuMs();
  for (auto _ : state) {
    auto out = acc.accumulate(kW, kH, in.position, in.colour, in.viewProj, 0.1f);
    benchmark::DoNotOptimize(out.colourBGRA.data());
  }
  state.counters["all_threads_cpu_ms"] =
      benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CpuReference)->Unit(benchmark::kMillisecond)->UseRealTime();

struct GpuSetup {
  std::shared_ptr<VulkanComputeDevice> device;
  std::unique_ptr<TemporalReSTIRAccumulator> accumulator;
  std::unique_ptr<GpuTexture> colour;
  std::unique_ptr<GpuTexture> position;
};

std::optional<GpuSetup> setUpGpu(benchmark::State& state) {
  GpuSetup s;
  std::string error;
  s.device = VulkanComputeDevice::create({}, &error);
  if (!s.device) {
    state.SkipWithError(("no Vulkan device: " + error).c_str());
    return std::nullopt;
  }
  s.accumulator = TemporalReSTIRAccumulator::create(s.device);
  s.colour = GpuTexture::createColour(s.device, kW, kH, &error);
  s.position = GpuTexture::createPosition(s.device, kW, kH, &error);
  if (!s.accumulator->isReady() || !s.colour || !s.position ||
      !uploadColourBGRA(*s.device, *s.colour, inputs().colour, &error) ||
      !uploadPositions(*s.device, *s.position, inputs().position, &error)) {
    state.SkipWithError(("GPU set-up failed: " + error + s.accumulator->pipelineStatus()).c_str());
    return std::nullopt;
  }
  state.SetLabel(s.device->summary().name);
  return s;
}

// The frame to show, or null when the frame failed.
const GpuTexture* gpuFrame(GpuSetup& s) {
  auto commands = s.device->beginCommands();
  if (!commands) return nullptr;
  const GpuTexture& shown = s.accumulator->encodeTemporalAccumulate(commands->handle(), *s.position,
                                                                    *s.colour, inputs().viewProj, 0.1f);
  return s.device->submitAndWait(*commands) ? &shown : nullptr;
}

void BM_Gpu(benchmark::State& state) {
  auto s = setUpGpu(state);
  if (!s || !gpuFrame(*s)) return;
  const double cpuBefore = processCpuMs();
  for (auto _ : state) {
    if (!gpuFrame(*s)) {
      state.SkipWithError("frame failed");
      return;
    }
  }
  state.counters["all_threads_cpu_ms"] =
      benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Gpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuWithTransfers(benchmark::State& state) {
  auto s = setUpGpu(state);
  if (!s || !gpuFrame(*s)) return;
  for (auto _ : state) {
    const GpuTexture* shown = nullptr;
    if (!uploadColourBGRA(*s->device, *s->colour, inputs().colour) ||
        !uploadPositions(*s->device, *s->position, inputs().position) || !(shown = gpuFrame(*s))) {
      state.SkipWithError("frame failed");
      return;
    }
    auto out = readColourBGRA(*s->device, *shown);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GpuWithTransfers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nimbrel
