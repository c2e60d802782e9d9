// The renderer-independent half of the realism enhancer: per-preset constants, the
// world-space micro-detail numbers and its surface shader text, and the bounce light's name.
// The Qt Quick 3D half lives in platform/realism.
#pragma once

#include <string>
#include <string_view>

#include "core/realism/weathering_material_preset.h"
#include "core/util/vec.h"

namespace nimbrel::NimbrelSceneKitRealism {

struct PresetConstants {
  float cavityDepth;
  float detailFrequency;
  float metalness;
};

PresetConstants presetConstants(WeatheringMaterialPreset preset);

// Every number the micro-detail pattern uses, as the 32-bit float products the shader text
// spells; a renderer's own shader is fed exactly these.
struct MicroDetailParameters {
  float frequency;        // f
  float frequencyZ;       // 0.85 f
  float frequencyDiag;    // 2.1 f
  float frequencyDiagZ;   // f 1.65
  float cavityDepth;      // c
  float cavityLift;       // c 0.35
  float strength;         // s, strength clamped to [0.05, 0.45]
  float roughnessSpread;  // s 0.4

  friend bool operator==(const MicroDetailParameters&, const MicroDetailParameters&) = default;
};

MicroDetailParameters microDetailParameters(WeatheringMaterialPreset preset, float strength);

// The surface shader-modifier source, with no trailing line feed.
std::string microDetailShaderSource(WeatheringMaterialPreset preset, float strength);

// Shortest decimal that reads back as the same float, with ".0" on whole numbers ("16.0",
// "13.6", "15.119999").
std::string shortestFloatText(float value);

inline constexpr std::string_view kBounceLightName = "nmNeuralBounceGI";
inline constexpr Vec3f kBounceSamplePoint{0.0f, 1.4f, 0.0f};
inline constexpr int kWeatheredMaterialSeed = 4301;
inline constexpr float kWeatheredNormalStrength = 0.85f;

// The bounce light's ambient colour: the fill scaled by its intensity on a scale where 1000 is
// full strength (clamped to [0, 1000]; a value that is not a number counts as 0).
Vec3f ambientColorFor(const Vec3f& fill, double intensity);

}  // namespace nimbrel::NimbrelSceneKitRealism
