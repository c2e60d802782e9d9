#include "core/foley/foley_synthesis.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace nimbrel {

namespace {

// Every sample is single precision, with 2π and π rounded as the sound was designed with.
constexpr float kTwoPi = 6.283185f;
constexpr float kPi = 3.1415925f;
constexpr float kRate = 44100.0f;

// The formulas, one per cue, before clamping. m is the pitch factor, t seconds, x = t / D, n noise.
struct Voice {
  float m, t, x, n;

  float E(float k) const { return std::exp(-k * x); }
  float S(float f) const { return std::sin(kTwoPi * f * m * t); }
  // A late partial with gate g = `gain` once x passes `after` (0 before), decaying from there.
  // Before the gate the product is zero, so the decay and sine are not evaluated there.
  float gated(float gain, float after, float decay, float f) const {
    if (!(x > after)) return 0.0f;
    return gain * std::exp(-decay * std::max(0.0f, x - after)) * S(f);
  }
};

template <SoundFab3FoleyCue kCue>
float cueSample(const Voice& s) {
  using C = SoundFab3FoleyCue;
  if constexpr (kCue == C::softCloseLatch) {
    return 0.85f * (0.65f * s.E(14.0f) * s.S(115.0f) + s.gated(0.35f, 0.18f, 32.0f, 1450.0f) +
                    0.12f * s.n * s.E(18.0f));
  } else if constexpr (kCue == C::hydraulicDoor) {
    return 0.85f * (0.24f * s.n * std::sin(kPi * s.x) +
                    0.38f * s.E(6.5f) * std::sin(kTwoPi * s.m * (180.0f + 95.0f * s.x) * s.t));
  } else if constexpr (kCue == C::timberStep) {
    return 0.85f * (0.58f * s.S(165.0f) * s.E(16.0f) + 0.22f * s.n * s.E(22.0f));
  } else if constexpr (kCue == C::rainRoof) {
    return 0.8f * (0.45f * s.n * (0.35f + 0.45f * std::sin(90.0f * s.m * s.t)) * s.E(3.5f) +
                   0.18f * s.S(820.0f) * s.E(12.0f));
  } else if constexpr (kCue == C::steelHawserCreak) {
    return 0.85f * s.E(6.5f) *
           (0.14f * s.n + 0.48f * std::sin(kTwoPi * (240.0f * s.m + 35.0f * std::sin(42.0f * s.t)) * s.t));
  } else if constexpr (kCue == C::watchEscapement) {
    return 0.55f * s.E(48.0f) * s.S(3200.0f) + s.gated(0.42f, 0.32f, 44.0f, 2400.0f);
  } else if constexpr (kCue == C::subBassThump) {
    return 0.82f * s.E(5.2f) * std::sin(kTwoPi * s.m * (92.0f - 48.0f * s.x) * s.t);
  } else {
    return 0.36f * s.E(9.0f) * s.S(880.0f) + s.gated(0.32f, 0.12f, 10.0f, 1320.0f);
  }
}

// Fills both channels of one variant; the cue is a template argument so the frame loop carries
// no per-sample dispatch.
template <SoundFab3FoleyCue kCue>
void render(int variant, std::size_t frames, float* left, float* right, float& energyOut, float& peakOut) {
  const float duration = foleyCueDuration(kCue);
  const float m = foleyPitchFactor(variant);
  const float phase = static_cast<float>(variant);
  std::uint32_t state = foleyNoiseSeed(kCue, variant);
  // Local sums: written through the references every frame they could alias the sample arrays.
  float energy = 0.0f;
  float peak = 0.0f;
  for (std::size_t j = 0; j < frames; ++j) {
    const float t = static_cast<float>(j) / kRate;
    const float x = t / duration;
    // Drawn for every frame, whether the formula uses it or not, so each cue's noise is the same
    // sequence for a given seed.
    const float n = nextFoleyNoise(state);
    const float s = std::clamp(cueSample<kCue>(Voice{m, t, x, n}), -kFoleyClamp, kFoleyClamp);
    peak = std::max(peak, std::fabs(s));
    left[j] = s;
    right[j] = s * (0.94f + 0.06f * std::sin(28.0f * t + phase));
    energy += s * s;
  }
  energyOut = energy;
  peakOut = peak;
}

template <std::size_t... I>
void renderAny(SoundFab3FoleyCue cue, int variant, std::size_t frames, float* left, float* right,
               float& energy, float& peak, std::index_sequence<I...>) {
  ((cue == kAllFoleyCues[I] ? render<kAllFoleyCues[I]>(variant, frames, left, right, energy, peak) : void()),
   ...);
}

}  // namespace

float foleyPitchFactor(int variant) {
  return static_cast<float>(variant - 1) * 0.045f + 1.0f;
}

std::uint32_t foleyNoiseSeed(SoundFab3FoleyCue cue, int variant) {
  return static_cast<std::uint32_t>(variant) * 104729u +
         static_cast<std::uint32_t>(foleyCuePosition(cue)) * 7919u + 0x9E3779B9u;
}

float nextFoleyNoise(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<float>(state & 0xFFFFu) / 32768.0f - 1.0f;
}

FoleyVariant synthesizeFoleyVariant(SoundFab3FoleyCue cue, int variant) {
  const std::int64_t frames = foleyCueFrameLength(cue);
  FoleyVariant out;
  out.buffer = FoleySampleBuffer::build(frames, [&](float* left, float* right) {
    renderAny(cue, variant, static_cast<std::size_t>(frames), left, right, out.energy, out.peak,
              std::make_index_sequence<kAllFoleyCues.size()>{});
  });
  return out;
}

SoundFab3SynthesisReport buildFoleyPools(FoleyPools& pools) {
  // The 32 variants are independent, so they are synthesised on up to four threads; each thread
  // writes only its own slots and everything is joined before the pools are touched. The result
  // is the same bits whatever the thread count.
  constexpr std::size_t kJobs = kAllFoleyCues.size() * kFoleyVariantsPerCue;
  std::array<std::optional<FoleyVariant>, kJobs> built;
  auto work = [&built](std::size_t first, std::size_t stride) {
    for (std::size_t i = first; i < kJobs; i += stride) {
      try {
        built[i] = synthesizeFoleyVariant(kAllFoleyCues[i / kFoleyVariantsPerCue],
                                          static_cast<int>(i % kFoleyVariantsPerCue));
      } catch (const std::bad_alloc&) {
        // Out of memory for this variant: the pool goes without it and the round robin
        // cycles over the variants that exist.
      }
    }
  };
  const std::size_t stride = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::jthread> helpers;
  std::size_t next = 1;
  try {
    for (; next < stride; ++next) helpers.emplace_back(work, next, stride);
  } catch (const std::exception&) {
    // No more threads to be had: the calling thread takes the remaining share.
  }
  work(0, stride);
  for (std::size_t first = next; first < stride; ++first) work(first, stride);
  helpers.clear();  // joins

  float peak = 0.0f;
  bool varied = true;
  for (const SoundFab3FoleyCue cue : kAllFoleyCues) {
    std::vector<FoleyBufferPtr> list;
    std::vector<float> energies;
    for (int v = 0; v < kFoleyVariantsPerCue; ++v) {
      auto& variant = built[static_cast<std::size_t>(foleyCuePosition(cue) * kFoleyVariantsPerCue + v)];
      if (!variant) continue;
      peak = std::max(peak, variant->peak);
      list.push_back(std::move(variant->buffer));
      energies.push_back(variant->energy);
    }
    if (energies.size() >= 2 && std::fabs(energies[0] - energies[1]) < 0.000001f) varied = false;
    pools[cue] = std::move(list);
  }
  SoundFab3SynthesisReport report;
  report.poolCount = static_cast<std::int64_t>(pools.size());
  report.buffersPerPool = kFoleyVariantsPerCue;
  for (const auto& [cue, list] : pools) report.totalBuffers += static_cast<std::int64_t>(list.size());
  report.maxPeakAmplitude = peak;
  report.hasNaNOrClip = peak > 0.98f;
  report.roundRobinVarianceNonZero = varied;
  return report;
}

}  // namespace nimbrel
