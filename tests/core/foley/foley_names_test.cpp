/*
 * Checks the text names of cues, spaces and haptic signatures in both directions, then the fixed
 * numbers tied to cues and spaces. The first test walks the full lists, turning a value into its
 * raw text and back, so a name missing from either direction fails. The second compares frame
 * lengths and reverb settings with literals kept here, so a change to those tables has to be
 * repeated in this test.
 */
#include <gtest/gtest.h>

#include "core/foley/acoustic_space.h"
#include "core/foley/foley_cue.h"
#include "core/foley/haptic_signature.h"

namespace nimbrel {
namespace {

TEST(FoleyNames, EveryCaseRoundTripsThroughItsRawValueAndUnknownTextGivesNothing) {
  for (const auto cue : kAllFoleyCues) EXPECT_EQ(foleyCueFromRawValue(rawValue(cue)), cue);
  for (const auto space : kAllAcousticSpaces) EXPECT_EQ(acousticSpaceFromRawValue(rawValue(space)), space);
  for (const auto sig : kAllHapticSignatures) EXPECT_EQ(hapticSignatureFromRawValue(rawValue(sig)), sig);

  EXPECT_EQ(rawValue(SoundFab3FoleyCue::steelHawserCreak), "steelHawserCreak");
  EXPECT_EQ(rawValue(NimbrelHapticSignature::successChime), "successChime");
  // Matching is exact: empty text, a capital first letter and a trailing space are refused, not
  // repaired.
  for (const char* bad : {"", "SoftCloseLatch", "softCloseLatch ", "rain"}) {
    EXPECT_FALSE(foleyCueFromRawValue(bad)) << bad;
    EXPECT_FALSE(acousticSpaceFromRawValue(bad)) << bad;
    EXPECT_FALSE(hapticSignatureFromRawValue(bad)) << bad;
  }
}

TEST(FoleyNames, CueLengthsAndSpaceSettingsFollowTheTables) {
  // 9702 frames are 0.22 s and 15876 are 0.36 s at 44100 Hz; foleyCuePosition picks the entry, so
  // order matters here.
  const std::int64_t expected[] = {9702, 15876, 9702, 15876, 9702, 9702, 15876, 9702};
  for (const auto cue : kAllFoleyCues) {
    EXPECT_EQ(foleyCueFrameLength(cue), expected[foleyCuePosition(cue)]) << rawValue(cue);
  }
  struct Row {
    SoundFabAcousticSpace space;
    float hz, wet;
  };
  for (const Row r :
       {Row{SoundFabAcousticSpace::outdoorOpen, 15575, 8}, Row{SoundFabAcousticSpace::studioIndoor, 6800, 24},
        Row{SoundFabAcousticSpace::muffledInterior, 800, 34},
        Row{SoundFabAcousticSpace::concertArena, 12000, 48}}) {
    EXPECT_EQ(lowPassHz(r.space), r.hz);
    EXPECT_EQ(reverbWetDryPercent(r.space), r.wet);
  }
}

}  // namespace
}  // namespace nimbrel
