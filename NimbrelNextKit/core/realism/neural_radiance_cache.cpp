/*
 * Fits a small neural network to coloured probe points and evaluates it at arbitrary positions. A
 * position is expanded into features, which forward() carries through the hidden layer to three
 * raw outputs; queries clamp these, while training works on them unclamped. The weight and bias
 * arrays are the shared state: the constructor seeds them, training changes them in place and
 * queries only read them. The bounce fill runs the whole cycle on a local cache, so its calls do
 * not affect each other.
 */
#include "core/realism/neural_radiance_cache.h"

#include <chrono>
#include <cmath>

namespace nimbrel {
namespace {

// Non-finite values fall to the lower bound so a bad input never yields a NaN colour.
float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  if (v >= 1.0f) return 1.0f;
  return v;
}

float clampTo(float v, float lo, float hi) {
  // Written as a negated comparison so that NaN also ends at the lower bound.
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}

float component(const Vec3f& v, int c) {
  return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

}  // namespace

NimbrelNeuralRadianceCache::NimbrelNeuralRadianceCache(std::uint64_t seed) {
  std::uint64_t x = seed;
  auto draw = [&x] {
    // A linear congruential step whose unsigned overflow wraps by definition. The top 31 bits are
    // scaled by 2^-31 to 0..1 and then spread over -0.32..0.32; a top part of 2^30 gives 0.5 and
    // so a weight of 0.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<float>(x >> 33) * 4.656612873077393e-10f * 2.0f - 1.0f) * 0.32f;
  };
  // The draw order is part of what a seed means: filling w2 before w1 would give a different
  // network for the same seed.
  for (float& w : w1) w = draw();
  for (float& w : w2) w = draw();
  b1.fill(0.04f);
  b2.fill(0.14f);
}

std::array<float, NimbrelNeuralRadianceCache::inDim> NimbrelNeuralRadianceCache::features(const Vec3f& p) {
  // For p = (2.5, 1.5, 0), a is 0.2, b is 0.18 and c is 0, so the sine and cosine of 2.1a are
  // about 0.41 and 0.91. Weights are tied to feature positions, so reordering the list invalidates
  // trained ones.
  const float a = 0.08f * p.x, b = 0.12f * p.y, c = 0.08f * p.z;
  return {a,
          b,
          c,
          std::sin(2.1f * a),
          std::cos(2.1f * a),
          std::sin(2.1f * c),
          std::cos(2.1f * c),
          std::sin(2.6f * b)};
}

std::array<float, NimbrelNeuralRadianceCache::outDim> NimbrelNeuralRadianceCache::forward(
    const std::array<float, inDim>& x, std::array<float, hidDim>& hidden) const {
  for (int i = 0; i < hidDim; ++i) {
    float s = b1[i];
    for (int k = 0; k < inDim; ++k) s += w1[i * inDim + k] * x[k];
    // Negative sums are damped, not cut to zero, so such a unit still passes on a gradient: -2
    // becomes -0.1. The slope 0.05 must match the one in trainOnProbes().
    hidden[i] = s > 0.0f ? s : 0.05f * s;
  }
  std::array<float, outDim> o{};
  for (int c = 0; c < outDim; ++c) {
    float s = b2[c];
    for (int j = 0; j < hidDim; ++j) s += w2[c * hidDim + j] * hidden[j];
    o[c] = s;
  }
  return o;
}

Vec3f NimbrelNeuralRadianceCache::queryRadiance(const Vec3f& at) const {
  std::array<float, hidDim> hidden;
  const auto o = forward(features(at), hidden);
  return {clamp01(o[0]), clamp01(o[1]), clamp01(o[2])};
}

float NimbrelNeuralRadianceCache::meanSquaredError(std::span<const NeuralRadianceProbe> probes) const {
  if (probes.empty()) return 0.0f;
  float total = 0.0f;
  for (const NeuralRadianceProbe& p : probes) {
    const Vec3f q = queryRadiance(p.position);
    const float dr = q.x - p.radianceRGB.x, dg = q.y - p.radianceRGB.y, db = q.z - p.radianceRGB.z;
    total += (dr * dr + dg * dg + db * db) / 3.0f;
  }
  return total / static_cast<float>(probes.size());
}

NeuralRadianceBenchmark NimbrelNeuralRadianceCache::trainOnProbes(std::span<const NeuralRadianceProbe> probes,
                                                                  int iterations, float learningRate,
                                                                  std::uint64_t machineMemoryBytes) {
  // Without probes nothing is trained or timed, and the rate is 60 whatever the memory size.
  if (probes.empty()) return NeuralRadianceBenchmark{0.0f, 0.0f, 0.0, 60};
  NeuralRadianceBenchmark result;
  result.initialMSE = meanSquaredError(probes);
  const float eta = learningRate;
  std::array<float, hidDim> h;
  std::array<float, hidDim> d;
  for (int it = 0; it < iterations; ++it) {
    for (const NeuralRadianceProbe& probe : probes) {
      const auto x = features(probe.position);
      const auto o = forward(x, h);
      d.fill(0.0f);
      for (int c = 0; c < outDim; ++c) {
        // This is the derivative of the squared error averaged over three channels, 2/3 of the
        // difference. Output 0.5 against target 0.2 gives 0.2, which at a learning rate of 0.045
        // lowers the bias by 0.009.
        const float g = (o[c] - component(probe.radianceRGB, c)) * 0.6666667f;
        b2[c] -= eta * g;
        for (int j = 0; j < hidDim; ++j) {
          float& w = w2[c * hidDim + j];
          // The hidden layer's error must be gathered from the weight as forward() used it, so
          // this comes before the update below.
          d[j] += w * g;
          w -= h[j] * eta * g;
        }
      }
      for (int j = 0; j < hidDim; ++j) {
        // h has the same sign as the sum it came from, so it is enough to pick the slope of the
        // activation.
        const float q = d[j] * (h[j] > 0.0f ? 1.0f : 0.05f) * eta;
        b1[j] -= q;
        for (int k = 0; k < inDim; ++k) w1[j * inDim + k] -= x[k] * q;
      }
    }
  }
  result.convergedMSE = meanSquaredError(probes);

  using Clock = std::chrono::steady_clock;
  // Writing to a volatile keeps the compiler from dropping the timed queries as unused.
  volatile float sink = 0.0f;
  const auto start = Clock::now();
  for (int i = 0; i < 1024; ++i) {
    const float fi = static_cast<float>(i);
    const Vec3f q = queryRadiance(
        {6.0f * std::sin(0.17f * fi), static_cast<float>(i % 4) + 1.0f, 6.0f * std::cos(0.23f * fi)});
    sink = sink + q.x;
  }
  const auto end = Clock::now();
  result.query1024Ms = std::chrono::duration<double>(end - start).count() * 1000.0;
  // The threshold is 12,884,901,888 bytes. The measured query time has no part in the choice.
  result.recommendedTargetHz = machineMemoryBytes >= 12ull << 30 ? 120 : 60;
  return result;
}

Vec3f NimbrelNeuralRadianceCache::computeSceneBounceFill(const Vec3f& warmEmitter, const Vec3f& warmColor,
                                                         const Vec3f& coolSkyColor,
                                                         const Vec3f& samplePoint) {
  NimbrelNeuralRadianceCache cache(kSceneBounceFillSeed);
  std::array<NeuralRadianceProbe, 9> probes;
  int n = 0;
  for (int g = -1; g <= 1; ++g) {
    for (float z : {-2.5f, 0.0f, 2.5f}) {
      const Vec3f p{2.5f * static_cast<float>(g), 1.5f, z};
      const Vec3f d = p - warmEmitter;
      // The warm share is 0.45 at the emitter and fades with squared distance: at distance 2.5 the
      // exponent is -0.5 and the share about 0.27.
      const float w = 0.45f * std::exp(-0.08f * dot(d, d));
      const Vec3f c = w * warmColor + 0.55f * coolSkyColor;
      probes[n++] = {p, {clampTo(c.x, 0.05f, 1.0f), clampTo(c.y, 0.05f, 1.0f), clampTo(c.z, 0.05f, 1.0f)}};
    }
  }
  // Twelve passes over nine probes make 108 weight updates, and each call also pays for the timed
  // queries inside trainOnProbes().
  cache.trainOnProbes(probes, 12, 0.045f);
  return cache.queryRadiance(samplePoint);
}

}  // namespace nimbrel
