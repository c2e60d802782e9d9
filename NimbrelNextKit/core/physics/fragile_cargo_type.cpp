/*
 * Holds the constants of each cargo kind in one table; the accessors read it through spec, and the
 * text lookup searches it.
 */
#include "core/physics/fragile_cargo_type.h"

namespace nimbrel {

namespace {

// Inertia and crack speed are stored, not computed, so a change to mass or fracture threshold must
// be carried over by hand: 260 x 0.45 = 117 and 4.2 x 0.45 = 1.89.
struct CargoSpec {
  std::string_view raw;
  float massKg;
  std::int64_t initialValueUSD;
  float fractureThreshold;
  Vec3f halfExtentsM;
  float inertia;
  float crackSpeed;
};

// Indexed by the enumeration's underlying value.
constexpr std::array<CargoSpec, 4> kSpecs{{
    {"Unstable Plasma Core", 185.0f, 450000, 5.2f, {0.55f, 0.55f, 0.55f}, 83.25f, 2.34f},
    {"Abyssal Relic Vault", 260.0f, 280000, 4.2f, {0.75f, 0.5f, 0.55f}, 117.0f, 1.89f},
    {"Deep-Sea Flight Recorder", 64.0f, 175000, 9.5f, {0.42f, 0.36f, 0.42f}, 28.8f, 4.275f},
    {"Carrara Marble Slab", 310.0f, 18500, 4.8f, {1.1f, 0.08f, 0.65f}, 139.5f, 2.16f},
}};

const CargoSpec& spec(FragileCargoType type) {
  // The mask keeps the index inside the four rows even for a value outside the enumeration, so 5
  // reads row 1. It works only while the table has exactly four rows.
  return kSpecs[static_cast<std::size_t>(type) & 3u];
}

}  // namespace

std::string_view rawValue(FragileCargoType type) {
  return spec(type).raw;
}

std::optional<FragileCargoType> fragileCargoTypeFromRaw(std::string_view raw) {
  for (FragileCargoType type : kAllFragileCargoTypes) {
    // Compares the table text, not the enumerator name: blackBoxRecorder is found as "Deep-Sea
    // Flight Recorder".
    if (spec(type).raw == raw) return type;
  }
  return std::nullopt;
}

float massKg(FragileCargoType type) {
  return spec(type).massKg;
}
std::int64_t initialValueUSD(FragileCargoType type) {
  return spec(type).initialValueUSD;
}
float fractureThreshold(FragileCargoType type) {
  return spec(type).fractureThreshold;
}
Vec3f halfExtentsM(FragileCargoType type) {
  return spec(type).halfExtentsM;
}
float rotationalInertia(FragileCargoType type) {
  return spec(type).inertia;
}
float crackSpeed(FragileCargoType type) {
  return spec(type).crackSpeed;
}

}  // namespace nimbrel
