/*
 * Tests a small neural network that maps a position to a colour, through 8 features, 24 hidden
 * units and 3 outputs. The forward pass and one training step are recomputed here from the public
 * weights, so the expected values don't come from the code under test. Longer runs check that
 * training is repeatable, lowers the error and can be resumed. The scene fill at the end builds
 * probes from an emitter and a sky colour, trains a fresh network on them and queries it once.
 */
#include "core/realism/neural_radiance_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nimbrel {
namespace {

using Cache = NimbrelNeuralRadianceCache;

std::vector<NeuralRadianceProbe> sampleProbes() {
  return {
      {{0, 1, 0}, {0.8f, 0.6f, 0.4f}}, {{3, 2, -1}, {0.2f, 0.3f, 0.9f}}, {{-2, 0.5f, 2}, {0.5f, 0.5f, 0.5f}}};
}

TEST(NeuralRadianceCache, InitialisesFromTheSeed) {
  const Cache a(0), b(0), c(1);
  EXPECT_EQ(a.w1, b.w1);
  EXPECT_EQ(a.w2, b.w2);
  EXPECT_NE(a.w1, c.w1);
  // First draw for seed 0: x = 1442695040888963407, (x >> 33) scaled to [-0.32, 0.32).
  EXPECT_FLOAT_EQ(a.w1[0], -0.26994646f);
  for (float v : a.b1) EXPECT_EQ(v, 0.04f);
  for (float v : a.b2) EXPECT_EQ(v, 0.14f);
  for (float v : a.w1) {
    EXPECT_GE(v, -0.32f);
    EXPECT_LT(v, 0.32f);
  }
}

TEST(NeuralRadianceCache, ForwardPassMatchesTheFormula) {
  // Recompute one query by hand from the weights.
  const Cache cache(77);
  const Vec3f p{1.5f, 2.0f, -3.0f};
  const auto x = Cache::features(p);
  // Positions are scaled by 0.08 before use: 1.5 becomes 0.12. The sine features are built on the
  // scaled values.
  EXPECT_FLOAT_EQ(x[0], 0.12f);
  EXPECT_FLOAT_EQ(x[3], std::sin(2.1f * 0.12f));
  EXPECT_FLOAT_EQ(x[7], std::sin(2.6f * 0.24f));
  float out[3];
  for (int c = 0; c < 3; ++c) {
    double s = cache.b2[c];
    for (int j = 0; j < 24; ++j) {
      double h = cache.b1[j];
      // Weights are stored row by row: hidden unit j owns the 8 entries from j * 8 in w1, and
      // output c the 24 entries from c * 24 in w2.
      for (int k = 0; k < 8; ++k) h += cache.w1[j * 8 + k] * x[k];
      // Negative sums are not cut to zero but scaled to a twentieth, so such a unit still passes
      // on a signal and can still learn.
      if (h <= 0) h *= 0.05;
      s += cache.w2[c * 24 + j] * h;
    }
    out[c] = static_cast<float>(std::fmin(std::fmax(s, 0.0), 1.0));
  }
  // The sums above use double and the result is a float, so the comparison allows a small
  // difference.
  const Vec3f q = cache.queryRadiance(p);
  EXPECT_NEAR(q.x, out[0], 1e-6f);
  EXPECT_NEAR(q.y, out[1], 1e-6f);
  EXPECT_NEAR(q.z, out[2], 1e-6f);
}

TEST(NeuralRadianceCache, QueriesStayInUnitRangeEverywhere) {
  Cache cache(3);
  cache.w2.fill(5.0f);  // force large raw outputs of both signs
  for (int i = 0; i < 200; ++i) {
    const float t = static_cast<float>(i) - 100.0f;
    for (const Vec3f& p : {Vec3f{t * 10, t, -t}, Vec3f{-t * 1000, 0, t * 1e5f}, Vec3f{NAN, 0, 0}}) {
      const Vec3f q = cache.queryRadiance(p);
      for (float v : {q.x, q.y, q.z}) {
        // A comparison with NaN is false, so these two bounds also fail if a NaN position leads to
        // a NaN colour.
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
      }
    }
  }
}

TEST(NeuralRadianceCache, TrainingReducesErrorDeterministically) {
  const auto probes = sampleProbes();
  Cache a(9), b(9);
  const NeuralRadianceBenchmark ra = a.trainOnProbes(probes, 200, 0.045f);
  const NeuralRadianceBenchmark rb = b.trainOnProbes(probes, 200, 0.045f);
  EXPECT_EQ(a.w1, b.w1);
  EXPECT_EQ(a.w2, b.w2);
  EXPECT_EQ(ra.initialMSE, rb.initialMSE);
  EXPECT_EQ(ra.convergedMSE, rb.convergedMSE);
  // The initial error is measured before the first update, so it equals the error of an untrained
  // network with the same seed.
  EXPECT_EQ(ra.initialMSE, Cache(9).meanSquaredError(probes));
  EXPECT_LT(ra.convergedMSE, ra.initialMSE * 0.5f);
  EXPECT_GE(ra.query1024Ms, 0.0);
  EXPECT_EQ(ra.recommendedTargetHz, 60) << "unknown memory";
  // The limit lies at 12 GiB and includes it: exactly that much memory gives 120, one byte less
  // gives 60.
  for (const auto& [memory, hz] :
       {std::pair{12ull << 30, 120}, {(12ull << 30) - 1, 60}, {64ull << 30, 120}}) {
    EXPECT_EQ(Cache(9).trainOnProbes(probes, 1, 0.045f, memory).recommendedTargetHz, hz) << memory;
  }

  // Training continues from where it stopped.
  Cache c(9);
  c.trainOnProbes(probes, 100, 0.045f);
  c.trainOnProbes(probes, 100, 0.045f);
  // Two runs of 100 must equal one of 200 bit for bit, so nothing that affects training may be
  // lost or reset between calls.
  EXPECT_EQ(c.w1, a.w1);
}

TEST(NeuralRadianceCache, ZeroIterationsAndEmptyListsTrainNothing) {
  const auto probes = sampleProbes();
  Cache cache(5);
  const Cache before = cache;
  const NeuralRadianceBenchmark r = cache.trainOnProbes(probes, 0, 0.045f);
  EXPECT_EQ(r.initialMSE, r.convergedMSE);
  EXPECT_EQ(cache.w1, before.w1);
  EXPECT_EQ(cache.b2, before.b2);
  // With no probes there is nothing to average, so both errors are 0 instead of the result of a
  // division by zero. A negative iteration count is treated like 0.
  EXPECT_EQ(cache.trainOnProbes({}, 12, 0.045f), (NeuralRadianceBenchmark{0.0f, 0.0f, 0.0, 60}));
  cache.trainOnProbes(probes, -4, 0.045f);
  EXPECT_EQ(cache.w1, before.w1);
}

TEST(NeuralRadianceCache, SingleStepMatchesHandDerivedGradient) {
  // One probe, one iteration: the output bias moves by eta * (o - target) * 2/3.
  const NeuralRadianceProbe probe{{1, 2, 3}, {0.9f, 0.1f, 0.5f}};
  Cache cache(11);
  std::array<float, 24> h{};
  const auto x = Cache::features(probe.position);
  float raw[3];
  for (int c = 0; c < 3; ++c) {
    float s = cache.b2[c];
    for (int j = 0; j < 24; ++j) {
      float a = cache.b1[j];
      for (int k = 0; k < 8; ++k) a += cache.w1[j * 8 + k] * x[k];
      h[j] = a > 0 ? a : 0.05f * a;
      s += cache.w2[c * 24 + j] * h[j];
    }
    raw[c] = s;
  }
  // The old weights, like h and raw above, have to be taken before training overwrites them.
  const auto w2Before = cache.w2;
  cache.trainOnProbes(std::span(&probe, 1), 1, 0.1f);
  const float targets[3] = {0.9f, 0.1f, 0.5f};
  for (int c = 0; c < 3; ++c) {
    // The error is the mean of three squared differences, hence the factor 2/3. With a raw output
    // of 0.2 and a target of 0.9, g is about -0.467, and at a rate of 0.1 the bias rises from 0.14
    // to about 0.187.
    const float g = (raw[c] - targets[c]) * 0.6666667f;
    EXPECT_NEAR(cache.b2[c], 0.14f - 0.1f * g, 1e-6f);
    // The gradient of an output weight is g times the activation feeding it, so the weight from
    // hidden unit 5 moves in proportion to h[5].
    EXPECT_NEAR(cache.w2[c * 24 + 5], w2Before[c * 24 + 5] - h[5] * 0.1f * g, 1e-6f);
  }
}

TEST(SceneBounceFill, IsRepeatableFiniteAndFollowsTheSky) {
  const Vec3f warm{0.95f, 0.76f, 0.54f}, cool{0.42f, 0.66f, 0.94f}, sample{0, 1.4f, 0};
  const Vec3f a = Cache::computeSceneBounceFill({4, 6, 6}, warm, cool, sample);
  const Vec3f b = Cache::computeSceneBounceFill({4, 6, 6}, warm, cool, sample);
  EXPECT_EQ(a, b);
  for (float v : {a.x, a.y, a.z}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // A darker sky gives a darker fill.
  const Vec3f dark = Cache::computeSceneBounceFill({4, 6, 6}, warm, cool * 0.2f, sample);
  EXPECT_LT(dark.x + dark.y + dark.z, a.x + a.y + a.z);
  // Bad inputs still give a finite colour.
  const Vec3f bad = Cache::computeSceneBounceFill({NAN, 0, 0}, warm, {INFINITY, 0, 0}, sample);
  for (float v : {bad.x, bad.y, bad.z}) EXPECT_TRUE(std::isfinite(v));
}

TEST(SceneBounceFill, FarEmitterLeavesOnlyTheSkyTerm) {
  // At distance 100 the warm weight underflows, so every probe is 0.55 x sky, clamped; the
  // fill must equal training on exactly those probes.
  const Vec3f warm{1, 1, 1}, cool{0.9f, 0.04f, 2.5f};
  std::vector<NeuralRadianceProbe> probes;
  for (int g = -1; g <= 1; ++g) {
    for (float z : {-2.5f, 0.0f, 2.5f}) {
      // For this sky the three channels are 0.55 * 0.9 = 0.495, then 0.022 raised to the lower
      // limit 0.05, then 1.375 cut to 1. The order of the probes matters, because the results are
      // compared exactly and float arithmetic depends on order.
      probes.push_back({{2.5f * g, 1.5f, z}, {0.55f * 0.9f, 0.05f, 1.0f}});
    }
  }
  Cache reference(kSceneBounceFillSeed);
  // Seed, 12 iterations and rate must match those used inside computeSceneBounceFill, or the
  // colours differ.
  reference.trainOnProbes(probes, 12, 0.045f);
  const Vec3f expected = reference.queryRadiance({0, 1.4f, 0});
  EXPECT_EQ(Cache::computeSceneBounceFill({0, 101.5f, 0}, warm, cool, {0, 1.4f, 0}), expected);
  // The emitter is now off to the side instead of overhead; only the distance counts, so the
  // result is the same.
  EXPECT_EQ(Cache::computeSceneBounceFill({100, 1.5f, 0}, warm, cool, {0, 1.4f, 0}), expected);
}

}  // namespace
}  // namespace nimbrel
