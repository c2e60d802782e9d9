// The real output chain rendered to memory and to a file: what a player would hear.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace nimbrel {
namespace {

using Cue = SoundFab3FoleyCue;
using Space = SoundFabAcousticSpace;

// Renders the cues through a player of its own, so no queue, round-robin cursor or reverb carries
// over between calls. The result is interleaved stereo, two floats per frame; tail is in seconds.
std::vector<float> render(const std::vector<Cue>& cues, Space space, double tail,
                          std::optional<NimbrelHapticSignature> haptic = std::nullopt) {
  NimbrelSoundFab3Foley foley(FoleySink::memory());
  // Set before the first play, which builds the chain, so the whole render uses this space.
  foley.setAcousticSpace(space);
  for (const Cue cue : cues) foley.play(cue, haptic);
  auto out = foley.finishRendering(tail);
  EXPECT_TRUE(out);
  // A function that returns a value cannot use ASSERT, so the failure is recorded above and an
  // empty vector goes back to the caller.
  if (!out) return {};
  EXPECT_EQ(out->interleaved.size(), static_cast<std::size_t>(2 * out->frames));
  return std::move(out->interleaved);
}

// Left-channel energy above about 2 kHz: a fourth-order high-pass (two RBJ biquads) then Σ y².
double energyAbove2kHz(const std::vector<float>& stereo) {
  // Both stages use Q = 1/√2. Dividing by a0 here leaves the recurrence below without a division.
  const double w = 2.0 * M_PI * 2000.0 / 44100.0, alpha = std::sin(w) / (2.0 * M_SQRT1_2);
  const double a0 = 1 + alpha, b0 = (1 + std::cos(w)) / 2 / a0, b1 = -(1 + std::cos(w)) / a0, b2 = b0;
  const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  double x1[2]{}, x2[2]{}, y1[2]{}, y2[2]{}, energy = 0;
  // Steps by two to stay on the left channel.
  for (std::size_t i = 0; i < stereo.size(); i += 2) {
    double v = stereo[i];
    for (int s = 0; s < 2; ++s) {
      const double y = b0 * v + b1 * x1[s] + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
      // The older value has to be saved before the newer one overwrites it.
      x2[s] = x1[s], x1[s] = v, y2[s] = y1[s], y1[s] = y;
      // The first stage's output is the second stage's input.
      v = y;
    }
    energy += v * v;
  }
  return energy;
}

// Sums the squares of both channels from the given frame on; a frame past the end gives 0.
double energyFromFrame(const std::vector<float>& stereo, std::size_t frame) {
  double energy = 0;
  for (std::size_t i = 2 * frame; i < stereo.size(); ++i) energy += double(stereo[i]) * stereo[i];
  return energy;
}

TEST(FoleyRender, PlaysQueueOneAfterAnotherAndTheTailFollows) {
  const auto out =
      render({Cue::softCloseLatch, Cue::rainRoof, Cue::softCloseLatch}, Space::studioIndoor, 0.5);
  // The tail is 0.5 s × 44,100 = 22,050 frames. The rain cue fills frames 9,702 to 25,578, so the
  // window from 12,000 to 25,000 checked below lies wholly inside it.
  ASSERT_EQ(out.size(), 2u * (9702 + 15876 + 9702 + 22050));
  float peak = 0;
  for (const float s : out) {
    ASSERT_TRUE(std::isfinite(s));
    peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 1.0f);
  // Each cue is heard in its own slot: the stretch where only the long rain cue plays carries
  // sound, so the cues were not mixed on top of one another.
  EXPECT_GT(energyFromFrame(std::vector<float>(out.begin() + 2 * 12000, out.begin() + 2 * 25000), 0), 1.0);
}

TEST(FoleyRender, AMuffledInteriorKeepsFarLessTrebleThanTheOpenAir) {
  for (const Cue cue : {Cue::watchEscapement, Cue::rainRoof}) {
    const double open = energyAbove2kHz(render({cue}, Space::outdoorOpen, 0.2));
    const double muffled = energyAbove2kHz(render({cue}, Space::muffledInterior, 0.2));
    SCOPED_TRACE(std::string(rawValue(cue)) + ": open " + std::to_string(open) + ", muffled " +
                 std::to_string(muffled));
    // Shows that the cue has treble to lose in the first place.
    EXPECT_GT(open, 0.5);
    // At least a twentyfold drop, about 13 dB: the muffled low-pass sits at 800 Hz, well under the
    // 2 kHz measured here.
    EXPECT_LT(muffled, 0.05 * open);
  }
}

TEST(FoleyRender, AWetterSpaceLeavesALongerReverbTail) {
  // The thump sits far below both cutoffs, so only the wet/dry mix differs (8 % against 48 %).
  const std::size_t cueEnd = 15876 + 441;
  // Measuring starts 441 frames, or 10 ms, after the cue's last frame, so what is summed is the
  // tail and not the cue itself.
  const double dry = energyFromFrame(render({Cue::subBassThump}, Space::outdoorOpen, 1.0), cueEnd);
  const double wet = energyFromFrame(render({Cue::subBassThump}, Space::concertArena, 1.0), cueEnd);
  EXPECT_GT(wet, 3.0 * dry) << "dry " << dry << ", wet " << wet;
  // With a dry tail near zero, the ratio alone would accept a wet tail that is also next to
  // nothing.
  EXPECT_GT(wet, 0.01);
}

TEST(FoleyRender, HapticSignaturesDoNotChangeTheSound) {
  const auto plain = render({Cue::timberStep}, Space::studioIndoor, 0.1);
  // Exact equality works because each render starts a new player, so the same variant plays and
  // the chain repeats its output sample for sample.
  EXPECT_EQ(render({Cue::timberStep}, Space::studioIndoor, 0.1, NimbrelHapticSignature::heavyLatch), plain);
  EXPECT_EQ(render({Cue::timberStep}, Space::studioIndoor, 0.1, NimbrelHapticSignature::successChime), plain);
}

TEST(FoleyRender, WritesASixteenBitStereoWavFile) {
  const auto folder = std::filesystem::temp_directory_path() / "nimbrel-foley-render-test";
  // Leftovers of an interrupted run would upset the count of files at the end.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto path = folder / "out.wav";
  NimbrelSoundFab3Foley foley(FoleySink::wavFile(path.string()));
  foley.play(Cue::hydraulicDoor);
  const auto out = foley.finishRendering(0.25);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->frames, 15876 + 11025);
  // With a file sink the samples go to the file, and only the frame count comes back.
  EXPECT_TRUE(out->interleaved.empty());

  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Stops the test here if the header is short, since the reads below reach byte 43.
  ASSERT_GE(bytes.size(), 44u);
  const auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  // WAV fields are little-endian. The casts keep the upper half from being shifted into the sign
  // bit of an int.
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 2);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u16(34), 16);
  // A 44-byte header plus 4 bytes per frame (two channels of 16 bits): 44 + 4 × 26,901 = 107,648.
  EXPECT_EQ(bytes.size(), 44u + 4u * static_cast<std::size_t>(out->frames));
  // The sizes in the header are filled in once the length is known.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(40), 4u * static_cast<std::size_t>(out->frames));
  // Only the finished file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  std::filesystem::remove_all(folder);
}

TEST(FoleyRender, AnUnwritableFileIsAFailedRenderNotACrash) {
  NimbrelSoundFab3Foley foley(FoleySink::wavFile("/nonexistent-dir/out.wav"));
  foley.play(Cue::timberStep);
  foley.play(Cue::timberStep);
  EXPECT_FALSE(foley.finishRendering(0.1));
  // Asking again after the failure has to give the same answer.
  EXPECT_FALSE(foley.finishRendering(0.1));
  ASSERT_NE(foley.outputChain(), nullptr);
  EXPECT_NE(foley.outputChain()->error().find("No such file or directory"), std::string::npos)
      << foley.outputChain()->error();
}

}  // namespace
}  // namespace nimbrel
