// One expedition frame (both ropes and the crate), and one 14-node rope step on its own.
#include <benchmark/benchmark.h>

#include <array>

#include "core/physics/coop_shared_cargo_body.h"
#include "core/physics/verlet_cable_solver.h"
#include "cragline_store.h"

namespace {

void BM_CraglineStoreStep(benchmark::State& state) {
  cragline::CraglineStore store;
  for (auto _ : state) {
    store.step(1.0f / 60.0f);
    benchmark::DoNotOptimize(store.cargoBody().position);
  }
}
BENCHMARK(BM_CraglineStoreStep);

void BM_VerletCableSolverStep14(benchmark::State& state) {
  nimbrel::VerletCableSolver rope(14, {0.85f, 4.18f, 0.72f}, {-0.42f, 2.25f, 0.85f});
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    rope.step({0.85f, 4.15f, 0.76f}, nimbrel::Vec3f{-0.42f, 2.25f, 0.86f}, {0.5f, 0.2f}, 9.81f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(rope.nodes().data());
  }
  benchmark::DoNotOptimize(t);
}
BENCHMARK(BM_VerletCableSolverStep14);

}  // namespace

namespace {

void BM_CoopSharedCargoBodyStep(benchmark::State& state) {
  nimbrel::CoopSharedCargoBody body(nimbrel::FragileCargoType::blackBoxRecorder, {0.18f, 1.35f, 1.15f},
                                    9.81f);
  const std::array<nimbrel::CoopGrabHandle, 2> hands{
      nimbrel::CoopGrabHandle{1, {-0.2f, 0.3f, 0}, {-0.42f, 2.25f, 0.86f}, 2800, true},
      nimbrel::CoopGrabHandle{2, {0.2f, 0.3f, 0}, {0.85f, 4.15f, 0.76f}, 2600, true}};
  for (auto _ : state) {
    body.step(hands, 0.2f, {0, 0}, 1.0f / 60.0f);
    benchmark::DoNotOptimize(body.position);
  }
}
BENCHMARK(BM_CoopSharedCargoBodyStep);

void BM_VerletCableSolverStep10(benchmark::State& state) {
  nimbrel::VerletCableSolver rope(10, {-0.42f, 2.25f, 0.85f}, {0.18f, 1.35f, 1.15f});
  for (auto _ : state) {
    rope.step({-0.42f, 2.25f, 0.86f}, nimbrel::Vec3f{0.18f, 1.4f, 1.18f}, {0.5f, 0.2f}, 9.81f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(rope.nodes().data());
  }
}
BENCHMARK(BM_VerletCableSolverStep10);

}  // namespace
