// Closed-form synthesis of the foley pools: four pitch- and noise-varied stereo variants of each
// cue, with a report that checks the result is audible, unclipped and varied.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/foley/foley_cue.h"
#include "core/foley/foley_sample_buffer.h"

namespace nimbrel {

struct SoundFab3SynthesisReport {
  std::int64_t poolCount = 0;
  std::int64_t buffersPerPool = 0;
  std::int64_t totalBuffers = 0;
  float maxPeakAmplitude = 0.0f;
  bool hasNaNOrClip = false;
  bool roundRobinVarianceNonZero = false;

  bool operator==(const SoundFab3SynthesisReport&) const = default;
};

using FoleyPools = std::map<SoundFab3FoleyCue, std::vector<FoleyBufferPtr>>;

inline constexpr int kFoleyVariantsPerCue = 4;
inline constexpr float kFoleyClamp = 0.95f;

// Pitch factor of a variant: 0.955, 1.0, 1.045, 1.09 for v = 0…3.
float foleyPitchFactor(int variant);
// Initial xorshift state of a variant (wraps modulo 2^32).
std::uint32_t foleyNoiseSeed(SoundFab3FoleyCue cue, int variant);
// Advances the xorshift state and returns its noise sample in [-1, 1).
float nextFoleyNoise(std::uint32_t& state);

// One variant of a cue, and the sum of its squared left samples.
struct FoleyVariant {
  FoleyBufferPtr buffer;
  float energy = 0.0f;
  float peak = 0.0f;
};
FoleyVariant synthesizeFoleyVariant(SoundFab3FoleyCue cue, int variant);

// Synthesises every cue into `pools`, replacing each cue's list, and reports on what it built.
// A variant whose memory cannot be had is left out and its pool is shorter.
SoundFab3SynthesisReport buildFoleyPools(FoleyPools& pools);

}  // namespace nimbrel
