// The player's own rules: round robin, mute, the acoustic space before and after the chain
// exists, and the silent paths when no sound can be made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace nimbrel {
namespace {

using Cue = SoundFab3FoleyCue;
using Space = SoundFabAcousticSpace;

void waitForStart(const FoleyOutputChain& chain) {
  ASSERT_TRUE(chain.waitForStart(std::chrono::seconds(10)));
}

// Runs at exit after the shared player's own exit step (handlers run in reverse order of
// registration): the device's start must have settled by then.
void exitWithTheStartState() {
  const FoleyOutputChain* chain = NimbrelSoundFab3Foley::shared().outputChain();
  std::_Exit(chain && chain->startSettled() ? 0 : 3);
}

TEST(FoleyPlayer, StartsWithItsPoolsBuiltAndNoChain) {
  NimbrelSoundFab3Foley foley(FoleySink::memory());
  EXPECT_EQ(foley.pools().size(), 8u);
  EXPECT_FALSE(foley.isMuted());
  EXPECT_EQ(foley.acousticSpace(), Space::studioIndoor);
  EXPECT_EQ(foley.outputChain(), nullptr);
  EXPECT_EQ(NimbrelSoundFab3Foley::sampleRate, 44100.0);
  const auto report = foley.buildAllPools();
  EXPECT_EQ(report.totalBuffers, 32);
  EXPECT_FALSE(foley.finishRendering());  // nothing played, nothing to render
}

TEST(FoleyPlayer, RoundRobinPerCueUndisturbedByOtherCues) {
  NimbrelSoundFab3Foley foley(FoleySink::memory());
  std::vector<std::int64_t> cursors;
  for (int i = 0; i < 5; ++i) {
    foley.play(Cue::softCloseLatch);
    cursors.push_back(*foley.roundRobinCursor(Cue::softCloseLatch));
    if (i == 2) foley.play(Cue::subBassThump, NimbrelHapticSignature::rumbleImpact);
  }
  // The stored cursor is the played index + 1: variants 0, 1, 2, 3, 0.
  EXPECT_EQ(cursors, (std::vector<std::int64_t>{1, 2, 3, 4, 1}));
  EXPECT_EQ(foley.roundRobinCursor(Cue::subBassThump), 1);
  EXPECT_FALSE(foley.roundRobinCursor(Cue::rainRoof));
}

TEST(FoleyPlayer, MutedPlaysNeitherStartTheChainNorAdvanceACursor) {
  NimbrelSoundFab3Foley foley(FoleySink::memory());
  foley.setMuted(true);
  foley.play(Cue::uiGlassConfirm);
  foley.play(Cue::uiGlassConfirm, NimbrelHapticSignature::softClick);
  EXPECT_EQ(foley.outputChain(), nullptr);
  EXPECT_FALSE(foley.roundRobinCursor(Cue::uiGlassConfirm));

  foley.setMuted(false);
  foley.play(Cue::uiGlassConfirm);
  EXPECT_NE(foley.outputChain(), nullptr);
  EXPECT_EQ(foley.roundRobinCursor(Cue::uiGlassConfirm), 1);
}

TEST(FoleyPlayer, TheSpaceSetBeforeTheFirstPlayTunesTheChainAndLaterChangesRetuneIt) {
  NimbrelSoundFab3Foley foley(FoleySink::memory());
  foley.setAcousticSpace(Space::muffledInterior);
  EXPECT_EQ(foley.acousticSpace(), Space::muffledInterior);
  EXPECT_EQ(foley.outputChain(), nullptr);

  foley.play(Cue::timberStep);
  const FoleyOutputChain* chain = foley.outputChain();
  ASSERT_NE(chain, nullptr);
  EXPECT_FLOAT_EQ(chain->lowPassCutoffHz(), 800.0f);
  EXPECT_FLOAT_EQ(chain->reverbWetDryPercent(), 34.0f);

  foley.setAcousticSpace(Space::concertArena);
  foley.play(Cue::timberStep);
  EXPECT_EQ(foley.outputChain(), chain);  // retuned, never rebuilt
  EXPECT_FLOAT_EQ(chain->lowPassCutoffHz(), 12000.0f);
  EXPECT_FLOAT_EQ(chain->reverbWetDryPercent(), 48.0f);
  EXPECT_TRUE(foley.finishRendering(0.1));
}

TEST(FoleyPlayer, ADeviceThatCannotOpenLeavesEveryPlaySilentAndIsNeverRetried) {
  // No sound server answers here, on CI or anywhere else.
  setenv("PULSE_SERVER", "unix:/nonexistent/nimbrel-foley-test", 1);
  NimbrelSoundFab3Foley foley(FoleySink::device("pulsesink"));
  foley.play(Cue::steelHawserCreak);
  const FoleyOutputChain* chain = foley.outputChain();
  ASSERT_NE(chain, nullptr);
  waitForStart(*chain);
  EXPECT_TRUE(chain->failed());
  for (int i = 0; i < 100; ++i) foley.play(kAllFoleyCues[i % 8]);
  foley.setAcousticSpace(Space::outdoorOpen);
  EXPECT_EQ(foley.outputChain(), chain);
  EXPECT_LE(chain->waitingPlays(), 1u);  // later plays are dropped, not piled up
  // The cursor still moves: 13 creaks in all, the last of them variant 12 mod 4 = 0.
  EXPECT_EQ(foley.roundRobinCursor(Cue::steelHawserCreak), 1);
  EXPECT_FALSE(foley.finishRendering());
}

TEST(FoleyPlayer, ARunningDeviceDrainsItsQueueInRealTime) {
  // fakesink stands in for a sound card: the chain paces it by the clock.
  NimbrelSoundFab3Foley foley(FoleySink::device("fakesink"));
  for (int i = 0; i < 3; ++i) foley.play(Cue::uiGlassConfirm);
  const FoleyOutputChain* chain = foley.outputChain();
  ASSERT_NE(chain, nullptr);
  waitForStart(*chain);
  EXPECT_FALSE(chain->failed());
  for (int i = 0; i < 1000 && chain->waitingPlays() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(chain->waitingPlays(), 0u);
}

TEST(FoleyPlayer, AMissingSinkElementIsSilentToo) {
  NimbrelSoundFab3Foley foley(FoleySink::device("nimbrel-no-such-sink"));
  foley.play(Cue::rainRoof);
  ASSERT_NE(foley.outputChain(), nullptr);
  EXPECT_TRUE(foley.outputChain()->failed());
  foley.play(Cue::rainRoof);
  EXPECT_EQ(foley.roundRobinCursor(Cue::rainRoof), 2);
}

TEST(FoleyPlayerDeathTest, ExitingRightAfterTheFirstPlayWaitsForTheDeviceToStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&exitWithTheStartState);
        NimbrelSoundFab3Foley::shared().play(Cue::uiGlassConfirm);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FoleyPlayer, TheSharedPlayerOnTheDefaultDeviceNeverFailsVisibly) {
  auto& foley = NimbrelSoundFab3Foley::shared();
  EXPECT_EQ(&foley, &NimbrelSoundFab3Foley::shared());
  for (const Cue cue : kAllFoleyCues) foley.play(cue, NimbrelHapticSignature::beatPulse);
  ASSERT_NE(foley.outputChain(), nullptr);
  waitForStart(*foley.outputChain());
  foley.setAcousticSpace(Space::outdoorOpen);
  EXPECT_FLOAT_EQ(foley.outputChain()->lowPassCutoffHz(), 15575.0f);
  EXPECT_FALSE(foley.finishRendering());  // a device has nothing to hand back
}

}  // namespace
}  // namespace nimbrel
