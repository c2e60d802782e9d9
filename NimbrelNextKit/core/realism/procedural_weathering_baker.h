// CPU baker for tileable physically based texture sets (albedo, tangent-space normal,
// roughness) from a hashed value noise. The same preset, size and seed always give the same
// bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/realism/weathering_material_preset.h"

namespace nimbrel {

struct BakedPBRTextureSet {
  int dimension = 0;
  // Row-major (row = v, column = u), RGBA8 per texel, alpha always 255.
  std::vector<std::uint8_t> albedoRGBA;
  std::vector<std::uint8_t> normalRGBA;     // (n * 0.5 + 0.5) * 255 per component
  std::vector<std::uint8_t> roughnessRGBA;  // roughness in R, G and B

  friend bool operator==(const BakedPBRTextureSet&, const BakedPBRTextureSet&) = default;
};

namespace ProceduralWeatheringBaker {

// Largest side the baker accepts; larger (or negative) sizes give an empty set, which keeps a
// bad argument from asking for gigabytes.
inline constexpr int kMaxDimension = 4096;

BakedPBRTextureSet bake(WeatheringMaterialPreset preset, int dimension, std::uint32_t seed);

// Periodic value noise in [0, 1]; with x and y in [0, 1) it repeats across the edges. A
// non-positive period or a non-finite coordinate gives 0.
float valueNoise(float x, float y, int period, std::uint32_t seed);

// x * 255 truncated toward zero and clamped to [0, 255].
std::uint8_t toByte(float x);

}  // namespace ProceduralWeatheringBaker
}  // namespace nimbrel
