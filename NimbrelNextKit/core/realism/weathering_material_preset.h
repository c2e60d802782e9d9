// The six procedural material presets shared by the weathering baker, the realism materials and
// the debris. The raw value of each preset is its case name.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class WeatheringMaterialPreset {
  brushedTitanium,
  pouredConcrete,
  warmBrickHearth,
  flutedWalnut,
  carbonFiberWeave,
  artisanPorcelain,
};

inline constexpr std::array<WeatheringMaterialPreset, 6> kAllWeatheringMaterialPresets{
    WeatheringMaterialPreset::brushedTitanium,  WeatheringMaterialPreset::pouredConcrete,
    WeatheringMaterialPreset::warmBrickHearth,  WeatheringMaterialPreset::flutedWalnut,
    WeatheringMaterialPreset::carbonFiberWeave, WeatheringMaterialPreset::artisanPorcelain,
};

std::string_view rawValue(WeatheringMaterialPreset preset);
// Any text other than a case name gives no preset.
std::optional<WeatheringMaterialPreset> weatheringMaterialPresetFromRawValue(std::string_view raw);

}  // namespace nimbrel
