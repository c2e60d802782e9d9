/*
 * Checks the synthesiser at three levels: the finished pools with their report, single variants
 * against formulas restated here, and the helpers for seed, noise and pitch. Reference recomputes
 * the left channel from cue, variant and duration, and the right channel is then derived from that
 * result. Since the noise generator carries state from frame to frame, frames have to be computed
 * in order from zero.
 */
#include "core/foley/foley_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

TEST(FoleySynthesis, AFreshBuildFillsEightPoolsOfFourUnclippedVariedBuffers) {
  FoleyPools pools;
  const SoundFab3SynthesisReport report = buildFoleyPools(pools);

  EXPECT_EQ(report.poolCount, 8);
  EXPECT_EQ(report.buffersPerPool, 4);
  EXPECT_EQ(report.totalBuffers, 32);
  EXPECT_NEAR(report.maxPeakAmplitude, 0.79f, 0.02f);
  EXPECT_FALSE(report.hasNaNOrClip);
  EXPECT_TRUE(report.roundRobinVarianceNonZero);

  float peak = 0.0f;
  std::int64_t frames = 0;
  for (const auto cue : kAllFoleyCues) {
    ASSERT_EQ(pools.at(cue).size(), 4u) << rawValue(cue);
    for (const auto& buffer : pools.at(cue)) {
      EXPECT_EQ(buffer->frameLength(), foleyCueFrameLength(cue));
      EXPECT_EQ(buffer->right().size(), buffer->left().size());
      frames += buffer->frameLength();
      // Scanning the left channel is enough for the peak: in the variants checked below, the right
      // channel is the left scaled by 0.88 to 1.00.
      for (const float s : buffer->left()) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::fabs(s), 0.95f);
        peak = std::max(peak, std::fabs(s));
      }
    }
  }
  // Exact equality holds because the report's peak must be one of these same samples, not a
  // rounded or separately estimated figure.
  EXPECT_EQ(peak, report.maxPeakAmplitude);
  EXPECT_EQ(frames, 4 * (5 * 9702 + 3 * 15876));  // about 0.4 million stereo frames

  // A rebuild replaces each list rather than appending to it, and synthesis is deterministic.
  const auto first = pools.at(SoundFab3FoleyCue::rainRoof)[2];
  // The first report is compared as a whole, so every field covered by its equality must repeat on
  // the second build.
  EXPECT_EQ(buildFoleyPools(pools), report);
  EXPECT_EQ(pools.size(), 8u);
  EXPECT_EQ(pools.at(SoundFab3FoleyCue::rainRoof).size(), 4u);
  // `first` keeps the old buffer alive, so the new one cannot reuse its address and the pointers
  // must differ; the sample comparison after it shows equal content.
  EXPECT_NE(pools.at(SoundFab3FoleyCue::rainRoof)[2], first);
  EXPECT_TRUE(std::equal(first->left().begin(), first->left().end(),
                         pools.at(SoundFab3FoleyCue::rainRoof)[2]->left().begin()));
}

// The formulas written out again, independently of the synthesiser, for the cues checked below.
struct Reference {
  SoundFab3FoleyCue cue;
  int variant;
  float duration;

  // Builds `frames` samples from frame 0. The frame count may be shorter than the cue, because x
  // is measured against the full duration and not against the requested count.
  std::vector<float> leftChannel(std::size_t frames) const {
    // Variants 0 to 3 give pitch factors 0.955, 1, 1.045 and 1.09.
    const float m = (variant - 1) * 0.045f + 1.0f;
    // Unsigned arithmetic makes an overflowing sum wrap modulo 2^32, which is well defined in C++.
    std::uint32_t state =
        static_cast<std::uint32_t>(variant) * 104729u + static_cast<std::uint32_t>(cue) * 7919u + 0x9E3779B9u;
    std::vector<float> out;
    for (std::size_t j = 0; j < frames; ++j) {
      const float t = static_cast<float>(j) / 44100.0f;
      const float x = t / duration;
      // The state advances once per frame, before its first use and even for a cue that ignores
      // the noise. Moving these shifts after the sample would offset the whole noise sequence by
      // one frame.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // The low 16 bits map 0 to -1 and 65535 to about 0.99997, so +1 is not reached.
      const float n = static_cast<float>(state & 0xFFFF) / 32768.0f - 1.0f;
      float s = 0.0f;
      switch (cue) {
        case SoundFab3FoleyCue::softCloseLatch: {
          // The late partial is silent up to x = 0.18, then starts at full level, since its decay
          // is measured from the gate. With 9702 frames the first one past it is 1747.
          const float g = x > 0.18f ? 0.35f : 0.0f;
          s = 0.85f *
              (0.65f * std::exp(-14.0f * x) * std::sin(6.283185f * 115.0f * m * t) +
               g * std::exp(-32.0f * std::max(0.0f, x - 0.18f)) * std::sin(6.283185f * 1450.0f * m * t) +
               0.12f * n * std::exp(-18.0f * x));
          break;
        }
        case SoundFab3FoleyCue::hydraulicDoor:
          s = 0.85f * (0.24f * n * std::sin(3.1415925f * x) +
                       0.38f * std::exp(-6.5f * x) * std::sin(6.283185f * m * (180.0f + 95.0f * x) * t));
          break;
        case SoundFab3FoleyCue::steelHawserCreak:
          s = 0.85f * std::exp(-6.5f * x) *
              (0.14f * n + 0.48f * std::sin(6.283185f * (240.0f * m + 35.0f * std::sin(42.0f * t)) * t));
          break;
        case SoundFab3FoleyCue::watchEscapement: {
          // Same gating at x = 0.32: frame 3105 is the first with the second tick, which leaves
          // 195 of the 3300 compared frames to cover it.
          const float g = x > 0.32f ? 0.42f : 0.0f;
          s = 0.55f * std::exp(-48.0f * x) * std::sin(6.283185f * 3200.0f * m * t) +
              g * std::exp(-44.0f * std::max(0.0f, x - 0.32f)) * std::sin(6.283185f * 2400.0f * m * t);
          break;
        }
        // Only four cues have a formula here. A new entry in the test's list needs its own case,
        // otherwise it fails on each frame.
        default:
          ADD_FAILURE() << "no reference for this cue";
      }
      out.push_back(std::clamp(s, -0.95f, 0.95f));
    }
    return out;
  }
};

TEST(FoleySynthesis, VariantsMatchTheFormulasFrameByFrame) {
  // Enough frames to pass the late partials' gates (x > 0.18 and x > 0.32 of 0.22 s).
  constexpr std::size_t kFrames = 3300;
  for (const Reference ref : {Reference{SoundFab3FoleyCue::softCloseLatch, 2, 0.22f},
                              Reference{SoundFab3FoleyCue::hydraulicDoor, 0, 0.36f},
                              Reference{SoundFab3FoleyCue::steelHawserCreak, 3, 0.22f},
                              Reference{SoundFab3FoleyCue::watchEscapement, 1, 0.22f}}) {
    SCOPED_TRACE(std::string(rawValue(ref.cue)) + " variant " + std::to_string(ref.variant));
    const FoleyVariant built = synthesizeFoleyVariant(ref.cue, ref.variant);
    const auto expected = ref.leftChannel(kFrames);
    const auto left = built.buffer->left();
    const auto right = built.buffer->right();
    for (std::size_t j = 0; j < kFrames; ++j) {
      ASSERT_FLOAT_EQ(left[j], expected[j]) << "frame " << j;
      const float t = static_cast<float>(j) / 44100.0f;
      // The right channel is the left under a slow ripple between 0.88 and 1.00, with the variant
      // number as phase offset in radians.
      ASSERT_FLOAT_EQ(right[j], expected[j] * (0.94f + 0.06f * std::sin(28.0f * t + ref.variant)))
          << "frame " << j;
    }
  }
}

TEST(FoleySynthesis, VariantsDifferInPitchNoiseAndRippleButInterleaveTheSameSamples) {
  const FoleyVariant a = synthesizeFoleyVariant(SoundFab3FoleyCue::timberStep, 0);
  const FoleyVariant b = synthesizeFoleyVariant(SoundFab3FoleyCue::timberStep, 1);
  EXPECT_GT(std::fabs(a.energy - b.energy), 0.000001f);
  EXPECT_NE(foleyNoiseSeed(SoundFab3FoleyCue::timberStep, 0),
            foleyNoiseSeed(SoundFab3FoleyCue::timberStep, 1));
  EXPECT_FLOAT_EQ(foleyPitchFactor(0), 0.955f);
  EXPECT_FLOAT_EQ(foleyPitchFactor(3), 1.09f);

  // One block holds the left plane then the right plane.
  const auto planes = a.buffer->planes();
  const auto frames = static_cast<std::size_t>(a.buffer->frameLength());
  ASSERT_EQ(planes.size(), 2 * frames);
  EXPECT_EQ(planes.data(), a.buffer->left().data());
  EXPECT_EQ(planes.data() + frames, a.buffer->right().data());
}

// Also runs the generator from an all-ones state and checks that its output stays in [-1, 1).
TEST(FoleySynthesis, NoiseSeedWrapsAndStaysInRange) {
  // 3 × 104729 + 7 × 7919 + 0x9E3779B9 modulo 2^32.
  EXPECT_EQ(foleyNoiseSeed(SoundFab3FoleyCue::uiGlassConfirm, 3), 0x9E3779B9u + 314187u + 55433u);
  // nextFoleyNoise updates `state` through the reference, so each pass draws a new value.
  std::uint32_t state = 0xFFFFFFFFu;
  for (int i = 0; i < 100000; ++i) {
    const float n = nextFoleyNoise(state);
    ASSERT_GE(n, -1.0f);
    ASSERT_LT(n, 1.0f);
  }
}

}  // namespace
}  // namespace nimbrel
