/*
 * Converts scene kinds to and from their names by position in a table. The enum, kRawValues and
 * kAllBlueprintSceneKinds must keep the same order, or names and kinds stop matching.
 */
#include "core/blueprint/blueprint_scene_kind.h"

namespace nimbrel {

namespace {
constexpr std::array<std::string_view, 12> kRawValues = {
    "roomLayout",      "holidayLightShow", "giftTreeRoom", "windTunnelRig", "watchCalibre", "starSystem",
    "printQuotePlate", "dominoesTable",    "cncWorkshop",  "aquascapeTank", "golfHole",     "defenseArena",
};
}  // namespace

std::string_view rawValue(BlueprintSceneKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A number outside the enum gives an empty name.
  return index < kRawValues.size() ? kRawValues[index] : std::string_view{};
}

std::optional<BlueprintSceneKind> blueprintSceneKindFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i) {
    if (kRawValues[i] == raw) return kAllBlueprintSceneKinds[i];
  }
  return std::nullopt;
}

}  // namespace nimbrel
