/*
 * Maps presets to their text names and back, with the switch in rawValue as the single source of
 * the names for both directions.
 */
#include "core/realism/weathering_material_preset.h"

namespace nimbrel {

std::string_view rawValue(WeatheringMaterialPreset preset) {
  switch (preset) {
    case WeatheringMaterialPreset::brushedTitanium:
      return "brushedTitanium";
    case WeatheringMaterialPreset::pouredConcrete:
      return "pouredConcrete";
    case WeatheringMaterialPreset::warmBrickHearth:
      return "warmBrickHearth";
    case WeatheringMaterialPreset::flutedWalnut:
      return "flutedWalnut";
    case WeatheringMaterialPreset::carbonFiberWeave:
      return "carbonFiberWeave";
    case WeatheringMaterialPreset::artisanPorcelain:
      return "artisanPorcelain";
  }
  return {};
}

// Exact, case-sensitive search over the preset list. A new preset needs both a list entry and a
// case in rawValue, or its name is not found here.
std::optional<WeatheringMaterialPreset> weatheringMaterialPresetFromRawValue(std::string_view raw) {
  for (WeatheringMaterialPreset preset : kAllWeatheringMaterialPresets) {
    if (rawValue(preset) == raw) return preset;
  }
  return std::nullopt;
}

}  // namespace nimbrel
