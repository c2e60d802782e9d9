/*
 * Bakes albedo, roughness and normal textures for a material preset from seeded noise. The first
 * pass over the texels computes two noise layers, lets the preset turn them into colour, roughness
 * and height, and keeps the heights as floats. The second pass derives normals from height
 * differences, so it can start only when the height field is complete. The same preset, dimension
 * and seed repeat the same noise pattern, since the lattice values are hashed and not drawn from a
 * generator with state.
 */
#include "core/realism/procedural_weathering_baker.h"

#include <cmath>
#include <cstddef>

#include "core/realism/refined_rsqrt.h"

namespace nimbrel::ProceduralWeatheringBaker {
namespace {

constexpr float kPi = 3.1415925f;

float latticeHash(std::uint32_t a, std::uint32_t b, std::uint32_t seed) {
  // Unsigned arithmetic makes the overflow in these products well defined. The low 16 bits are
  // then scaled so that both 0 and 1 can occur.
  std::uint32_t h = seed + a * 374761393u + b * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

std::uint32_t wrap(std::int64_t i, int period) {
  // The remainder takes the sign of i, so -1 with period 8 gives -1 and is moved to 7. The period
  // must be positive, which valueNoise() checks beforehand.
  std::int64_t m = i % period;
  if (m < 0) m += period;
  return static_cast<std::uint32_t>(m);
}

float frac(float x) {
  return x - std::trunc(x);
}

struct Texel {
  float r, g, b;  // albedo
  float height;
  float roughness;
};

Texel shade(WeatheringMaterialPreset preset, float u, float v, float coarse, float fine, std::uint32_t seed) {
  switch (preset) {
    case WeatheringMaterialPreset::brushedTitanium: {
      // Across the texture this samples 8 noise cells along u but 128 along v, so features are
      // stretched sixteenfold along u into streaks.
      const float h = valueNoise(0.25f * u, 4.0f * v, 32, seed + 19u);
      const float f = 0.62f + 0.14f * h - 0.05f * fine;
      return {0.96f * f, 0.98f * f, 1.02f * f, 0.5f + 0.18f * h, 0.22f + 0.14f * h};
    }
    case WeatheringMaterialPreset::pouredConcrete: {
      // Fine noise below 0.22 makes a pit, and the factor applies to colour and height alike, so
      // dark spots are also low. With coarse at 0.5 the brightness drops from 0.55 to 0.374.
      const float pit = fine < 0.22f ? 0.68f : 1.0f;
      const float b = (0.48f + 0.14f * coarse) * pit;
      return {b, 0.99f * b, 0.96f * b, (0.45f + 0.25f * coarse) * pit, 0.72f + 0.18f * fine};
    }
    case WeatheringMaterialPreset::warmBrickHearth: {
      const float row = std::floor(8.0f * v);
      // Odd rows move by half a brick. At v = 0.2 the row is 1, so u = 0.13 gives 0.52 + 0.5 =
      // 1.02, whose fraction 0.02 is mortar; in an even row the same u lies inside a brick.
      const float shift = (static_cast<std::int64_t>(row) % 2 != 0) ? 0.5f : 0.0f;
      const bool mortar = frac(8.0f * v) < 0.1f || frac(4.0f * u + shift) < 0.06f;
      // The joint's height of 0.15 is far below the brick's 0.72 or more, which gives the normal
      // pass an edge to pick up.
      if (mortar) return {0.55f, 0.52f, 0.48f, 0.15f, 0.92f};
      return {0.56f + 0.12f * coarse, 0.23f + 0.06f * fine, 0.16f + 0.04f * coarse, 0.72f + 0.15f * fine,
              0.68f + 0.14f * fine};
    }
    case WeatheringMaterialPreset::flutedWalnut: {
      // The sine makes 9 ridges across u, and coarse noise shifts their phase so that they waver.
      // Ridges, where g is near 1, come out lighter, higher and smoother.
      const float g = 0.5f + 0.5f * std::sin(kPi * (18.0f * u + 2.4f * coarse));
      return {0.28f + 0.14f * g, 0.16f + 0.09f * g, 0.09f + 0.05f * g, 0.45f + 0.22f * g,
              0.34f + 0.16f * (1.0f - g)};
    }
    case WeatheringMaterialPreset::carbonFiberWeave: {
      const auto cu = static_cast<std::int64_t>(std::floor(24.0f * u));
      const auto cv = static_cast<std::int64_t>(std::floor(24.0f * v));
      // Parity gives a checkerboard of 24 by 24 cells: (0, 0) is even, (1, 0) is odd.
      const bool even = (cu + cv) % 2 == 0;
      const float c = even ? 0.24f : 0.11f;
      return {c, 1.03f * c, 1.08f * c, even ? 0.68f : 0.34f, even ? 0.18f : 0.36f};
    }
    case WeatheringMaterialPreset::artisanPorcelain: {
      const float b = 0.9f + 0.06f * coarse;
      return {b, 0.98f * b, 0.94f * b, 0.5f + 0.06f * coarse, 0.1f + 0.06f * fine};
    }
  }
  return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

void put(std::vector<std::uint8_t>& bytes, std::size_t texel, float r, float g, float b) {
  bytes[texel * 4 + 0] = toByte(r);
  bytes[texel * 4 + 1] = toByte(g);
  bytes[texel * 4 + 2] = toByte(b);
  bytes[texel * 4 + 3] = 255;
}

}  // namespace

std::uint8_t toByte(float x) {
  const float scaled = x * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also catches NaN
  if (scaled >= 255.0f) return 255;
  // The conversion truncates, so 0.5 becomes 127.5 and is stored as 127.
  return static_cast<std::uint8_t>(scaled);
}

float valueNoise(float x, float y, int period, std::uint32_t seed) {
  if (period <= 0) return 0.0f;
  const float px = x * static_cast<float>(period);
  const float py = y * static_cast<float>(period);
  // Keep the integer conversion defined; the kit only passes coordinates in [0, 1).
  constexpr float kLimit = 1.0e15f;
  // The negated form rejects NaN as well as large values.
  if (!(std::fabs(px) < kLimit) || !(std::fabs(py) < kLimit)) return 0.0f;
  const auto ix = static_cast<std::int64_t>(std::floor(px));
  const auto iy = static_cast<std::int64_t>(std::floor(py));
  // Wrapping both corners joins the last cell to lattice point 0, so the noise repeats after one
  // period.
  const std::uint32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
  const std::uint32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
  const float fx = px - static_cast<float>(ix);
  const float fy = py - static_cast<float>(iy);
  // Smoothing flattens the slope at cell borders so that neighbouring cells meet without a crease.
  // For x = 0.3 and period 8, px is 2.4, fx is 0.4 and sx is 0.352.
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const float h00 = latticeHash(x0, y0, seed), h10 = latticeHash(x1, y0, seed);
  const float h01 = latticeHash(x0, y1, seed), h11 = latticeHash(x1, y1, seed);
  const float r0 = h00 + sx * (h10 - h00);
  const float r1 = h01 + sx * (h11 - h01);
  return r0 + sy * (r1 - r0);
}

BakedPBRTextureSet bake(WeatheringMaterialPreset preset, int dimension, std::uint32_t seed) {
  BakedPBRTextureSet set;
  // An unusable size returns the set as default-constructed, before any buffer is allocated.
  if (dimension <= 0 || dimension > kMaxDimension) return set;
  const int n = dimension;
  const std::size_t texels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  set.dimension = n;
  set.albedoRGBA.resize(texels * 4);
  set.normalRGBA.resize(texels * 4);
  set.roughnessRGBA.resize(texels * 4);
  std::vector<float> height(texels);

  const float nf = static_cast<float>(n);
  for (int j = 0; j < n; ++j) {
    const float v = static_cast<float>(j) / nf;
    for (int k = 0; k < n; ++k) {
      const float u = static_cast<float>(k) / nf;
      const float coarse = valueNoise(u, v, 8, seed);
      // The offset seed gives the fine layer its own lattice values, unrelated to the coarse ones.
      const float fine = valueNoise(u, v, 32, seed + 71u);
      const Texel t = shade(preset, u, v, coarse, fine, seed);
      const std::size_t i = static_cast<std::size_t>(j) * n + k;
      height[i] = t.height;
      put(set.albedoRGBA, i, t.r, t.g, t.b);
      put(set.roughnessRGBA, i, t.roughness, t.roughness, t.roughness);
    }
  }

  for (int j = 0; j < n; ++j) {
    const std::size_t row = static_cast<std::size_t>(j) * n;
    // Adding n first keeps the index non-negative: with n = 4, row 0 has row 3 above it. Edge
    // texels thus take neighbours from the opposite side.
    const std::size_t up = static_cast<std::size_t>((j - 1 + n) % n) * n;
    const std::size_t down = static_cast<std::size_t>((j + 1) % n) * n;
    for (int k = 0; k < n; ++k) {
      const int left = (k - 1 + n) % n, right = (k + 1) % n;
      const float dx = height[row + right] - height[row + left];
      const float dy = height[down + k] - height[up + k];
      // The minus signs tilt the normal away from rising height. A dx of 0.5 with dy at 0 gives mx
      // = -1.2 and s = 2.44, stored as a red value of 29. As mz is 1, s is never below 1 and the
      // root never sees zero.
      const float mx = -2.4f * dx, my = -2.4f * dy, mz = 1.0f;
      const float s = mx * mx + my * my + mz * mz;
      const float r = refinedReciprocalSqrt(s);
      put(set.normalRGBA, row + k, mx * r * 0.5f + 0.5f, my * r * 0.5f + 0.5f, mz * r * 0.5f + 0.5f);
    }
  }
  return set;
}

}  // namespace nimbrel::ProceduralWeatheringBaker
