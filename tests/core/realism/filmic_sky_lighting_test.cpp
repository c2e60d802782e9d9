/*
 * Looks up the lighting rig of a sky phase and checks it against fixed values for noon, then
 * checks across all phases that the sun direction has length 1 and that names convert back to
 * their phase.
 */
#include "core/realism/filmic_sky_lighting.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

TEST(FilmicSky, NoonRow) {
  const SkyDomeSHL2Rig rig = NimbrelFilmicSkyLighting::evaluate(NimbrelSkyPhase::noon);
  EXPECT_NEAR(rig.sunDirection.x, 0.2996f, 1e-4f);
  EXPECT_NEAR(rig.sunDirection.y, 0.8989f, 1e-4f);
  EXPECT_NEAR(rig.sunDirection.z, 0.3196f, 1e-4f);
  EXPECT_EQ(rig.sunIntensity, 740.0f);
  EXPECT_EQ(rig.ambientIntensity, 210.0f);
  EXPECT_EQ(rig.skyZenithRGB, (Vec3f{0.34f, 0.58f, 0.86f}));
}

TEST(FilmicSky, EveryPhaseHasAUnitSunAndRoundTripsItsName) {
  for (NimbrelSkyPhase phase : kAllSkyPhases) {
    const SkyDomeSHL2Rig rig = NimbrelFilmicSkyLighting::evaluate(phase);
    EXPECT_NEAR(length(rig.sunDirection), 1.0f, 1e-6f) << rawValue(phase);
    EXPECT_EQ(skyPhaseFromRawValue(rawValue(phase)), phase);
  }
  // The raw value is a display text that differs from the enumerator's name, which is why looking
  // up "twilight" below finds nothing.
  EXPECT_EQ(rawValue(NimbrelSkyPhase::twilight), "Blue Twilight");
  EXPECT_EQ(NimbrelFilmicSkyLighting::evaluate(NimbrelSkyPhase::stormNight).sunIntensity, 310.0f);
  EXPECT_LT(NimbrelFilmicSkyLighting::evaluate(NimbrelSkyPhase::goldenDusk).sunDirection.x, 0.0f);
  EXPECT_FALSE(skyPhaseFromRawValue("twilight").has_value());
}

}  // namespace
}  // namespace nimbrel
