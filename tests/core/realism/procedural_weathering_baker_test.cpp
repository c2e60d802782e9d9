/*
 * Tests the baking of colour, normal and roughness textures for a set of surface materials. The
 * noise function comes first, since the presets that vary with the seed build on it: it must
 * repeat at the edges, stay between 0 and 1 and give 0 for bad arguments. The bake tests then read
 * single texels and compare bytes worked out from the pattern of each material, such as weave
 * cells or mortar joints. The conversion from float to byte cuts off instead of rounding, which
 * explains many of the expected values.
 */
#include "core/realism/procedural_weathering_baker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nimbrel {
namespace {

namespace Baker = ProceduralWeatheringBaker;
constexpr std::uint32_t kSeed = 4301;

// Texels are stored row by row with four bytes each: row 5, column 9 of a 64-wide set starts at (5
// * 64 + 9) * 4 = 1316. The cast makes the whole calculation unsigned and wide.
std::size_t at(const BakedPBRTextureSet& set, int row, int col, int channel) {
  return (static_cast<std::size_t>(row) * set.dimension + col) * 4 + channel;
}

TEST(ValueNoise, MatchesHandComputedValues) {
  // Reference values from an independent single-precision evaluation of the formula.
  struct Case {
    float x, y;
    int period;
    std::uint32_t seed;
    float expected;
  };
  const Case cases[] = {
      {0.3f, 0.7f, 8, 4301, 0.34546077f},
      {0.515625f, 0.046875f, 32, 4372, 0.30159459f},
      {0.9f, 0.1f, 8, 0, 0.71172422f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Baker::valueNoise(c.x, c.y, c.period, c.seed), c.expected) << c.x << "," << c.y;
  }
}

TEST(ValueNoise, JoinsAcrossTheEdgesWithoutSeam) {
  for (int period : {8, 32}) {
    // The step 0.0625 is a power of two, so t is exact and the loop runs exactly 16 times.
    for (float t = 0.0f; t < 1.0f; t += 0.0625f) {
      // Coordinates 0 and 1 must mean the same lattice point. The values are compared exactly,
      // since a tiled texture would show even a small step as a seam.
      EXPECT_EQ(Baker::valueNoise(1.0f, t, period, kSeed), Baker::valueNoise(0.0f, t, period, kSeed));
      EXPECT_EQ(Baker::valueNoise(t, 1.0f, period, kSeed), Baker::valueNoise(t, 0.0f, period, kSeed));
      // Approaching the edge continues smoothly into the opposite side.
      EXPECT_NEAR(Baker::valueNoise(0.99999f, t, period, kSeed), Baker::valueNoise(0.0f, t, period, kSeed),
                  1e-3f);
    }
  }
}

TEST(ValueNoise, StaysInUnitRangeAndRejectsBadArguments) {
  for (int i = 0; i < 2000; ++i) {
    // The samples run from -3 to about 24 in x and from 5 down to about -17 in y, so negative and
    // large coordinates are covered as well as the unit square.
    const float x = -3.0f + 0.0137f * i, y = 5.0f - 0.011f * i;
    const float v = Baker::valueNoise(x, y, 8, static_cast<std::uint32_t>(i) * 2654435761u);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // A period below 1 would leave no lattice to wrap around, and a coordinate that is not finite
  // has no cell. Both cases return 0.
  EXPECT_EQ(Baker::valueNoise(0.5f, 0.5f, 0, kSeed), 0.0f);
  EXPECT_EQ(Baker::valueNoise(0.5f, 0.5f, -8, kSeed), 0.0f);
  EXPECT_EQ(Baker::valueNoise(NAN, 0.5f, 8, kSeed), 0.0f);
  EXPECT_EQ(Baker::valueNoise(INFINITY, 0.5f, 8, kSeed), 0.0f);
}

TEST(Bake, IsDeterministicAndEveryAlphaIs255) {
  for (WeatheringMaterialPreset preset : kAllWeatheringMaterialPresets) {
    const BakedPBRTextureSet a = Baker::bake(preset, 32, kSeed);
    ASSERT_EQ(a, Baker::bake(preset, 32, kSeed)) << rawValue(preset);
    ASSERT_EQ(a.dimension, 32);
    for (const auto* bytes : {&a.albedoRGBA, &a.normalRGBA, &a.roughnessRGBA}) {
      ASSERT_EQ(bytes->size(), 32u * 32u * 4u);
      // Alpha is the fourth byte of each texel, so the loop starts at 3 and moves by 4.
      for (std::size_t i = 3; i < bytes->size(); i += 4) ASSERT_EQ((*bytes)[i], 255) << rawValue(preset);
    }
    for (std::size_t i = 0; i < a.roughnessRGBA.size(); i += 4) {
      // Roughness is a single value written to red, green and blue alike, which is why other tests
      // read only channel 0.
      ASSERT_EQ(a.roughnessRGBA[i], a.roughnessRGBA[i + 1]);
      ASSERT_EQ(a.roughnessRGBA[i], a.roughnessRGBA[i + 2]);
    }
  }
}

TEST(Bake, PouredConcreteTexelMatchesHandComputedBytes) {
  // Texel row 5, column 9 at N = 64: coarse 0.19982, fine 0.53513 (no pit).
  const BakedPBRTextureSet set = Baker::bake(WeatheringMaterialPreset::pouredConcrete, 64, kSeed);
  EXPECT_EQ(set.albedoRGBA[at(set, 5, 9, 0)], 129);
  EXPECT_EQ(set.albedoRGBA[at(set, 5, 9, 1)], 128);
  EXPECT_EQ(set.albedoRGBA[at(set, 5, 9, 2)], 124);
  EXPECT_EQ(set.roughnessRGBA[at(set, 5, 9, 0)], 208);
}

TEST(Bake, SeedChangesNoiseButNotTheConstantParts) {
  EXPECT_NE(Baker::bake(WeatheringMaterialPreset::pouredConcrete, 32, 1).albedoRGBA,
            Baker::bake(WeatheringMaterialPreset::pouredConcrete, 32, 2).albedoRGBA);
  // The weave uses no noise, so its textures do not depend on the seed at all.
  EXPECT_EQ(Baker::bake(WeatheringMaterialPreset::carbonFiberWeave, 48, 1),
            Baker::bake(WeatheringMaterialPreset::carbonFiberWeave, 48, 2));
  const auto brickA = Baker::bake(WeatheringMaterialPreset::warmBrickHearth, 64, 1);
  const auto brickB = Baker::bake(WeatheringMaterialPreset::warmBrickHearth, 64, 2);
  EXPECT_NE(brickA.albedoRGBA, brickB.albedoRGBA);
  for (int k = 0; k < 64; ++k) {  // row 0 is a mortar row
    // Mortar has a fixed colour. Only the brick faces vary with the seed, so this row must agree
    // although the images differ.
    EXPECT_EQ(brickA.albedoRGBA[at(brickA, 0, k, 0)], brickB.albedoRGBA[at(brickB, 0, k, 0)]);
  }
}

TEST(Bake, CarbonWeaveFormsTwoByTwoCellsOf61And28) {
  const BakedPBRTextureSet set = Baker::bake(WeatheringMaterialPreset::carbonFiberWeave, 48, kSeed);
  for (int j = 0; j < 48; ++j) {
    for (int k = 0; k < 48; ++k) {
      // Integer division groups texels in pairs. Texel (2, 1) lies in cell (1, 0), whose sum is
      // odd, and gets 28; texel (2, 3) lies in cell (1, 1) and gets 61.
      const bool even = ((j / 2) + (k / 2)) % 2 == 0;
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 0)], even ? 61 : 28) << j << "," << k;
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 1)], even ? 63 : 28);
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 2)], even ? 66 : 30);
      // Roughness runs against brightness: the light cells are the smoother ones.
      ASSERT_EQ(set.roughnessRGBA[at(set, j, k, 0)], even ? 45 : 91);
    }
  }
}

TEST(Bake, BrickMortarRowsAndRunningBond) {
  constexpr int n = 256;
  const BakedPBRTextureSet set = Baker::bake(WeatheringMaterialPreset::warmBrickHearth, n, kSeed);
  for (int j = 0; j < n; ++j) {
    const float v = static_cast<float>(j) / n;
    const float f8 = 8.0f * v - std::trunc(8.0f * v);
    // There are 8 courses of 32 rows each. Rows 0 to 3 of a course are mortar, as 3/32 is about
    // 0.094 and 4/32 is already 0.125. Dividing by 256 is exact in float, so this test picks the
    // same rows as the baker.
    if (!(f8 < 0.1f)) continue;
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 0)], 140) << j << "," << k;
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 1)], 132);
      ASSERT_EQ(set.albedoRGBA[at(set, j, k, 2)], 122);
      ASSERT_EQ(set.roughnessRGBA[at(set, j, k, 0)], 234);
    }
  }
  // Vertical joints: even brick rows at u = 0, odd rows shifted by half a brick (u = 1/8).
  const int evenRow = 16, oddRow = 48;  // v = 0.0625 (row 0), v = 0.1875 (row 1)
  // Both rows lie halfway up their course, far from the horizontal mortar, so a red value of 140
  // here marks a vertical joint.
  EXPECT_EQ(set.albedoRGBA[at(set, evenRow, 0, 0)], 140);
  EXPECT_NE(set.albedoRGBA[at(set, oddRow, 0, 0)], 140);
  // Column 32 is u = 1/8, where the shifted row has its joint while the even row shows the face of
  // a brick.
  EXPECT_EQ(set.albedoRGBA[at(set, oddRow, n / 8, 0)], 140);
  EXPECT_NE(set.albedoRGBA[at(set, evenRow, n / 8, 0)], 140);
}

TEST(Bake, FlatHeightGivesStraightUpNormals) {
  // At N = 256 mortar spans rows 0-3 of each course; rows 1 and 2 see mortar on every side.
  const BakedPBRTextureSet set = Baker::bake(WeatheringMaterialPreset::warmBrickHearth, 256, kSeed);
  // Rows 33 and 34 are the same two mortar rows in the second course.
  for (int j : {1, 2, 33, 34}) {
    for (int k = 0; k < 256; k += 17) {
      // With equal heights all round, x and y of the normal are 0. They are stored as 0.5, and 0.5
      // * 255 = 127.5 is cut to 127. The upward part is close to 1, so 254 is allowed beside 255.
      EXPECT_EQ(set.normalRGBA[at(set, j, k, 0)], 127);
      EXPECT_EQ(set.normalRGBA[at(set, j, k, 1)], 127);
      EXPECT_GE(set.normalRGBA[at(set, j, k, 2)], 254);
    }
  }
  // Row 4 is brick above mortar row 3: height rises with the row index there, so the normal
  // leans toward smaller rows (negative y) and its G byte drops below 127.
  EXPECT_LT(set.normalRGBA[at(set, 4, 100, 1)], 127);
}

TEST(Bake, EmptyAndOutOfRangeSizesGiveEmptySets) {
  // Zero, negative sizes and the first size above the limit give dimension 0 and no bytes, so a
  // caller can recognise a refused size by the dimension. Size 1 is the smallest that works and
  // yields one texel of 4 bytes.
  for (int n : {0, -1, -64, Baker::kMaxDimension + 1}) {
    const BakedPBRTextureSet set = Baker::bake(WeatheringMaterialPreset::flutedWalnut, n, kSeed);
    EXPECT_EQ(set.dimension, 0);
    EXPECT_TRUE(set.albedoRGBA.empty());
    EXPECT_TRUE(set.normalRGBA.empty());
    EXPECT_TRUE(set.roughnessRGBA.empty());
  }
  EXPECT_EQ(Baker::bake(WeatheringMaterialPreset::flutedWalnut, 1, kSeed).albedoRGBA.size(), 4u);
}

TEST(Bake, ByteTruncatesAndClamps) {
  // 0.24 * 255 is 61.2 and becomes 61, the red value of the light weave cells.
  EXPECT_EQ(Baker::toByte(0.24f), 61);
  EXPECT_EQ(Baker::toByte(0.5f), 127);
  // Values outside 0 to 1 are limited before the conversion; otherwise 1.08 would give 275, which
  // does not fit in a byte.
  EXPECT_EQ(Baker::toByte(1.08f), 255);
  EXPECT_EQ(Baker::toByte(-0.2f), 0);
  // Converting NaN to an integer is undefined in C++, so it needs a defined result of its own,
  // which is 0.
  EXPECT_EQ(Baker::toByte(NAN), 0);
}

TEST(Preset, RawValuesRoundTrip) {
  for (WeatheringMaterialPreset preset : kAllWeatheringMaterialPresets) {
    EXPECT_EQ(weatheringMaterialPresetFromRawValue(rawValue(preset)), preset);
  }
  EXPECT_EQ(rawValue(WeatheringMaterialPreset::carbonFiberWeave), "carbonFiberWeave");
  // Names are compared with regard to case, and neither a wrong capital nor an empty name falls
  // back to a default preset.
  EXPECT_FALSE(weatheringMaterialPresetFromRawValue("PouredConcrete").has_value());
  EXPECT_FALSE(weatheringMaterialPresetFromRawValue("").has_value());
}

}  // namespace
}  // namespace nimbrel
