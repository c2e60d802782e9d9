/*
 * Turns a material preset and a strength into the numbers of a world-space micro-detail pattern,
 * and into shader text that spells the same numbers as literals. The preset's constants feed the
 * derived parameters, and the shader builder takes its variable numbers only from those, so text
 * and parameters agree.
 */
#include "core/realism/scene_kit_realism.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nimbrel::NimbrelSceneKitRealism {

PresetConstants presetConstants(WeatheringMaterialPreset preset) {
  switch (preset) {
    case WeatheringMaterialPreset::brushedTitanium:
      return {0.16f, 16.0f, 0.72f};
    case WeatheringMaterialPreset::pouredConcrete:
      return {0.24f, 7.2f, 0.08f};
    case WeatheringMaterialPreset::warmBrickHearth:
      return {0.26f, 9.0f, 0.08f};
    case WeatheringMaterialPreset::flutedWalnut:
      return {0.20f, 11.5f, 0.08f};
    case WeatheringMaterialPreset::carbonFiberWeave:
      return {0.18f, 20.0f, 0.72f};
    case WeatheringMaterialPreset::artisanPorcelain:
      return {0.10f, 6.0f, 0.08f};
  }
  // Reached only by a value outside the enum. Zero frequency and depth flatten the pattern: g2
  // stays at 0.5 and cavity at 1, so neither colour nor roughness is shifted.
  return {0.0f, 0.0f, 0.0f};
}

MicroDetailParameters microDetailParameters(WeatheringMaterialPreset preset, float strength) {
  // Upper bound first, so a NaN strength ends at the lower bound.
  float s = strength > 0.45f ? 0.45f : strength;
  if (!(s >= 0.05f)) s = 0.05f;
  const PresetConstants k = presetConstants(preset);
  const float f = k.detailFrequency, c = k.cavityDepth;
  return {f, 0.85f * f, 2.1f * f, f * 1.65f, c, c * 0.35f, s, s * 0.4f};
}

std::string shortestFloatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // Fixed notation keeps exponents out of the shader text. The longest shortest-form floats need
  // fewer than 50 characters, so the buffer has room to spare.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // A whole value such as 16 is written without a point and would read as an integer literal in
  // the shader.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string microDetailShaderSource(WeatheringMaterialPreset preset, float strength) {
  const MicroDetailParameters p = microDetailParameters(preset, strength);
  std::string src;
  src.reserve(640);
  src +=
      "#pragma body\nvec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\nfloat g1 = "
      "sin(wp.x * ";
  src += shortestFloatText(p.frequency);
  src += " + cos(wp.z * ";
  src += shortestFloatText(p.frequencyZ);
  src += ")) * 0.5 + 0.5;\nfloat g2 = sin((wp.x + wp.y * 1.35) * ";
  src += shortestFloatText(p.frequencyDiag);
  src += " - wp.z * ";
  src += shortestFloatText(p.frequencyDiagZ);
  // The weights 0.62 and 0.38 add up to 1, so cavity stays between 1 - c and 1 + 0.35c. For
  // pouredConcrete (c = 0.24) that is 0.76 to 1.084, which strength 0.45 softens to a colour
  // factor of about 0.892 to 1.038.
  src += ") * 0.5 + 0.5;\nfloat cavity = mix(1.0 - ";
  src += shortestFloatText(p.cavityDepth);
  src += ", 1.0 + ";
  src += shortestFloatText(p.cavityLift);
  src += ", g1 * 0.62 + g2 * 0.38);\n_surface.diffuse.rgb *= mix(1.0, cavity, ";
  src += shortestFloatText(p.strength);
  src += ");\n_surface.roughness = clamp(_surface.roughness + (0.5 - g2) * ";
  src += shortestFloatText(p.roughnessSpread);
  src += ", 0.08, 0.94);";
  return src;
}

Vec3f ambientColorFor(const Vec3f& fill, double intensity) {
  // The finite test comes first because clamp would pass a NaN through. Infinity therefore gives 0
  // too, not full strength; 250 gives 0.25.
  const float scale =
      static_cast<float>(std::clamp(std::isfinite(intensity) ? intensity : 0.0, 0.0, 1000.0) / 1000.0);
  return fill * scale;
}

}  // namespace nimbrel::NimbrelSceneKitRealism
