/*
 * Checks the micro-detail shader text, the parameters behind it and the per-material constants
 * they draw on. A preset and a requested strength go in; the strength is clamped, the constants
 * are multiplied out in 32-bit floats, and each product is spelled as text inside a fixed shader
 * body. The tests compare that text character for character, so a change in the order of
 * multiplication or in number formatting shows up here.
 */
#include "core/realism/scene_kit_realism.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

namespace Realism = NimbrelSceneKitRealism;

// Takes the numbers as ready-made text, in the order they appear in the shader, so the expectation
// never passes through the formatter under test. The last line carries no line feed.
std::string expectedSource(const char* f, const char* fz, const char* fd, const char* fdz, const char* c,
                           const char* cl, const char* s, const char* sr) {
  return std::string(
             "#pragma body\nvec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\n") +
         "float g1 = sin(wp.x * " + f + " + cos(wp.z * " + fz + ")) * 0.5 + 0.5;\n" +
         "float g2 = sin((wp.x + wp.y * 1.35) * " + fd + " - wp.z * " + fdz + ") * 0.5 + 0.5;\n" +
         "float cavity = mix(1.0 - " + c + ", 1.0 + " + cl + ", g1 * 0.62 + g2 * 0.38);\n" +
         "_surface.diffuse.rgb *= mix(1.0, cavity, " + s + ");\n" +
         "_surface.roughness = clamp(_surface.roughness + (0.5 - g2) * " + sr + ", 0.08, 0.94);";
}

TEST(MicroDetailShader, SpellsEveryNumberAsShortestFloatText) {
  // Every number follows from frequency 16, depth 0.16 and strength 0.2: 13.6 is 0.85 x 16, 33.6
  // is 2.1 x 16, and 0.080000006 is 0.2 x 0.4 in float arithmetic.
  EXPECT_EQ(Realism::microDetailShaderSource(WeatheringMaterialPreset::brushedTitanium, 0.2f),
            expectedSource("16.0", "13.6", "33.6", "26.4", "0.16", "0.055999998", "0.2", "0.080000006"));
  const std::string lowConcrete =
      expectedSource("7.2", "6.12", "15.119999", "11.879999", "0.24", "0.084", "0.05", "0.020000001");
  // Strength 0 is raised to the lower bound 0.05, so both calls give identical text.
  EXPECT_EQ(Realism::microDetailShaderSource(WeatheringMaterialPreset::pouredConcrete, 0.0f), lowConcrete);
  EXPECT_EQ(Realism::microDetailShaderSource(WeatheringMaterialPreset::pouredConcrete, 0.05f), lowConcrete);
  const std::string source = Realism::microDetailShaderSource(WeatheringMaterialPreset::pouredConcrete, 1.0f);
  // Strength 1 is lowered to 0.45, and 0.45 x 0.4 in floats prints as 0.17999999 rather than 0.18.
  EXPECT_NE(source.find("mix(1.0, cavity, 0.45);"), std::string::npos);
  EXPECT_NE(source.find("* 0.17999999, 0.08, 0.94);"), std::string::npos);
  EXPECT_NE(source.back(), '\n');
}

TEST(MicroDetailShader, ClampsStrengthIncludingNonFinite) {
  const auto at = [](float s) {
    return Realism::microDetailParameters(WeatheringMaterialPreset::flutedWalnut, s);
  };
  EXPECT_EQ(at(-3.0f).strength, 0.05f);
  EXPECT_EQ(at(0.3f).strength, 0.3f);
  EXPECT_EQ(at(9.0f).strength, 0.45f);
  EXPECT_EQ(at(INFINITY).strength, 0.45f);
  // NaN compares false with both bounds, so a plain comparison would let it through; it has to
  // come out as the lower bound.
  EXPECT_EQ(at(NAN).strength, 0.05f);
  EXPECT_EQ(at(0.3f).roughnessSpread, 0.3f * 0.4f);
}

TEST(MicroDetailShader, ShortestFloatText) {
  struct Case {
    float value;
    const char* text;
  };
  // Whole numbers keep ".0" so the shader reads them as floats, and 1e-7 is written out without an
  // exponent.
  const Case cases[] = {
      {16.0f, "16.0"}, {0.85f * 16.0f, "13.6"}, {2.1f * 7.2f, "15.119999"}, {0.05f * 0.4f, "0.020000001"},
      {0.0f, "0.0"},   {-2.5f, "-2.5"},         {1e-7f, "0.0000001"}};
  for (const Case& c : cases) EXPECT_EQ(Realism::shortestFloatText(c.value), c.text);
}

TEST(RealismPresets, MetalnessAndDetailTable) {
  EXPECT_EQ(Realism::presetConstants(WeatheringMaterialPreset::brushedTitanium).metalness, 0.72f);
  EXPECT_EQ(Realism::presetConstants(WeatheringMaterialPreset::carbonFiberWeave).metalness, 0.72f);
  for (auto preset : {WeatheringMaterialPreset::pouredConcrete, WeatheringMaterialPreset::warmBrickHearth,
                      WeatheringMaterialPreset::flutedWalnut, WeatheringMaterialPreset::artisanPorcelain}) {
    EXPECT_EQ(Realism::presetConstants(preset).metalness, 0.08f);
  }
  EXPECT_EQ(Realism::presetConstants(WeatheringMaterialPreset::artisanPorcelain).cavityDepth, 0.10f);
  EXPECT_EQ(Realism::presetConstants(WeatheringMaterialPreset::carbonFiberWeave).detailFrequency, 20.0f);
}

}  // namespace
}  // namespace nimbrel
