// The catalogue of fragile cargo kinds and their per-kind constants. A kind's identifier, its
// serialised form and its display name are the same raw text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/util/vec.h"

namespace nimbrel {

enum class FragileCargoType : std::uint8_t {
  unstablePlasmaCore,
  abyssalRelicVault,
  blackBoxRecorder,
  marbleIslandSlab,
};

inline constexpr std::array<FragileCargoType, 4> kAllFragileCargoTypes{
    FragileCargoType::unstablePlasmaCore, FragileCargoType::abyssalRelicVault,
    FragileCargoType::blackBoxRecorder, FragileCargoType::marbleIslandSlab};

// Kinds in catalogue order.
constexpr const std::array<FragileCargoType, 4>& allCases() {
  return kAllFragileCargoTypes;
}

std::string_view rawValue(FragileCargoType type);
// Exactly one of the four raw texts; anything else yields nothing.
std::optional<FragileCargoType> fragileCargoTypeFromRaw(std::string_view raw);

float massKg(FragileCargoType type);
std::int64_t initialValueUSD(FragileCargoType type);
float fractureThreshold(FragileCargoType type);
Vec3f halfExtentsM(FragileCargoType type);
// 0.45 x mass, as a per-kind constant.
float rotationalInertia(FragileCargoType type);
// 0.45 x fracture threshold: floor impacts strictly faster than this crack the crate.
float crackSpeed(FragileCargoType type);

}  // namespace nimbrel
