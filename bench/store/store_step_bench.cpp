// One expedition frame (both ropes and the crate), and one 14-node rope step on its own.
#include <benchmark/benchmark.h>

#include <array>

#include "core/physics/coop_shared_cargo_body.h"
#include "core/physics/verlet_cable_solver.h"
#include "cragline_store.h"
#include "expedition_pitch.h"

namespace {

namespace pitch = cragline::pitch;
// The rope and cargo benchmarks share this point as a fixed end or hand position, so the top
// anchor never moves between iterations.
constexpr nimbrel::Vec3f kTopAnchorAtRest{pitch::kTopAnchorX, pitch::kTopAnchorRestY, pitch::kTopAnchorZ};

void BM_CraglineStoreStep(benchmark::State& state) {
  // Built before the timed loop, so construction is not measured; each iteration steps the state
  // the previous one left, and the result averages over an evolving simulation.
  cragline::CraglineStore store;
  for (auto _ : state) {
    store.step(1.0f / 60.0f);
    benchmark::DoNotOptimize(store.cargoBody().position);
  }
}
BENCHMARK(BM_CraglineStoreStep);

void BM_VerletCableSolverStep14(benchmark::State& state) {
  // The rope starts between the laid end points, while every step passes the resting ones, top end
  // first in both calls.
  nimbrel::VerletCableSolver rope(14, pitch::kLaidTopAnchor, pitch::kLaidBelayStation);
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    rope.step(kTopAnchorAtRest, pitch::kBelayStation, {0.5f, 0.2f}, 9.81f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(rope.nodes().data());
  }
  benchmark::DoNotOptimize(t);
}
BENCHMARK(BM_VerletCableSolverStep14);

void BM_CoopSharedCargoBodyStep(benchmark::State& state) {
  nimbrel::CoopSharedCargoBody body(nimbrel::FragileCargoType::blackBoxRecorder, pitch::kCrateStart, 9.81f);
  // Both grabs are built once and stay constant, so the loop times only the body's step; the
  // offsets mirror each other in x, but 2800 against 2600 keeps the two hands unequal.
  const std::array<nimbrel::CoopGrabHandle, 2> hands{
      nimbrel::CoopGrabHandle{1, {-0.2f, 0.3f, 0}, pitch::kBelayStation, 2800, true},
      nimbrel::CoopGrabHandle{2, {0.2f, 0.3f, 0}, kTopAnchorAtRest, 2600, true}};
  for (auto _ : state) {
    body.step(hands, pitch::kCargoFloorY, {0, 0}, 1.0f / 60.0f);
    benchmark::DoNotOptimize(body.position);
  }
}
BENCHMARK(BM_CoopSharedCargoBodyStep);

void BM_VerletCableSolverStep10(benchmark::State& state) {
  nimbrel::VerletCableSolver rope(10, pitch::kLaidBelayStation, pitch::kCrateStart);
  for (auto _ : state) {
    // Both ends are the same on every iteration, so only the rope's own state changes between
    // steps.
    rope.step(pitch::kBelayStation, nimbrel::Vec3f{pitch::kPackPinRestX, 1.4f, pitch::kPackPinZ},
              {0.5f, 0.2f}, 9.81f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(rope.nodes().data());
  }
}
BENCHMARK(BM_VerletCableSolverStep10);

}  // namespace
