// Render-time sampling of a peer with a full 16-packet history, and the key router's hot path.
#include <benchmark/benchmark.h>

#include "core/input/nimbrel_mac_input_router.h"
#include "core/peer/peer_snapshot_interpolator.h"

namespace {

// 16 packets 50 ms apart, timestamps 1000...1750.
void fill(nimbrel::PeerSnapshotInterpolator& interp) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    interp.ingest(nimbrel::ZeroServerStatePacket(nimbrel::ZeroServerMatchMode::stormRescueCoop2P, 2, i + 1,
                                                 {static_cast<float>(i), 2.0f, 0.5f * static_cast<float>(i)},
                                                 0.1f * static_cast<float>(i), 0.0f, {1.0f, 0.5f}, i, 10,
                                                 1000 + 50 * i));
  }
}

// range(0): the render time. 1725 falls in the newest pair, 1010 in the oldest (a walk over all
// 15 pairs), 1900 past the newest packet (a full walk, then extrapolation).
void BM_SamplePeer16(benchmark::State& state) {
  nimbrel::PeerSnapshotInterpolator interp;
  fill(interp);
  const auto t = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto sample = interp.samplePeer(2, t);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_SamplePeer16)->Arg(1725)->Arg(1010)->Arg(1900);

void BM_RouterKeyDown(benchmark::State& state) {
  nimbrel::NimbrelMacInputRouter router;
  double now = 0.0;
  for (auto _ : state) {
    now += 1.0;
    auto action = router.handleKeyDown("R", false, now);
    benchmark::DoNotOptimize(action);
  }
}
BENCHMARK(BM_RouterKeyDown);

}  // namespace
