// A tiny two-layer perceptron (8 inputs, 24 hidden units, 3 outputs) that learns a scene's
// bounced light colour from a few probes and answers indirect-light queries. Training runs in
// plain scalar float arithmetic and is deterministic for a given seed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/util/vec.h"

namespace nimbrel {

struct NeuralRadianceProbe {
  Vec3f position;
  Vec3f radianceRGB;  // target colour, components 0 to 1

  friend bool operator==(const NeuralRadianceProbe&, const NeuralRadianceProbe&) = default;
};

struct NeuralRadianceBenchmark {
  float initialMSE = 0.0f;
  float convergedMSE = 0.0f;
  double query1024Ms = 0.0;
  int recommendedTargetHz = 60;

  friend bool operator==(const NeuralRadianceBenchmark&, const NeuralRadianceBenchmark&) = default;
};

class NimbrelNeuralRadianceCache {
 public:
  static constexpr int inDim = 8;
  static constexpr int hidDim = 24;
  static constexpr int outDim = 3;

  explicit NimbrelNeuralRadianceCache(std::uint64_t seed);

  // Red, green, blue, each clamped to [0, 1].
  Vec3f queryRadiance(const Vec3f& at) const;

  // Stochastic gradient descent over the probes in list order; a negative iteration count
  // trains nothing. Weights change in place, so repeated calls continue training.
  // `machineMemoryBytes` is the machine's physical memory as the platform reports it (0 when
  // unknown); machines with at least 12 GiB are recommended 120 Hz, all others 60 Hz.
  NeuralRadianceBenchmark trainOnProbes(std::span<const NeuralRadianceProbe> probes, int iterations,
                                        float learningRate, std::uint64_t machineMemoryBytes = 0);

  // Mean over the probes of the squared colour error averaged over the three channels.
  float meanSquaredError(std::span<const NeuralRadianceProbe> probes) const;

  // Trains a fresh cache on a 3 x 3 probe grid lit by a warm emitter and a cool sky and
  // returns the fill colour at samplePoint. Depends only on its inputs.
  static Vec3f computeSceneBounceFill(const Vec3f& warmEmitter, const Vec3f& warmColor,
                                      const Vec3f& coolSkyColor, const Vec3f& samplePoint);

  static std::array<float, inDim> features(const Vec3f& p);

  std::array<float, hidDim * inDim> w1{};
  std::array<float, hidDim> b1{};
  std::array<float, outDim * hidDim> w2{};
  std::array<float, outDim> b2{};

 private:
  // Raw (unclamped) outputs; fills the hidden activations when asked.
  std::array<float, outDim> forward(const std::array<float, inDim>& x,
                                    std::array<float, hidDim>& hidden) const;
};

// The seed and training settings the scene bounce fill uses.
inline constexpr std::uint64_t kSceneBounceFillSeed = 6191129159936ull;

}  // namespace nimbrel
