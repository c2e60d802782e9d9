// The twelve kinds of scene a blueprint can describe. The raw value of each kind is its name.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class BlueprintSceneKind {
  roomLayout,
  holidayLightShow,
  giftTreeRoom,
  windTunnelRig,
  watchCalibre,
  starSystem,
  printQuotePlate,
  dominoesTable,
  cncWorkshop,
  aquascapeTank,
  golfHole,
  defenseArena,
};

inline constexpr std::array<BlueprintSceneKind, 12> kAllBlueprintSceneKinds = {
    BlueprintSceneKind::roomLayout,      BlueprintSceneKind::holidayLightShow,
    BlueprintSceneKind::giftTreeRoom,    BlueprintSceneKind::windTunnelRig,
    BlueprintSceneKind::watchCalibre,    BlueprintSceneKind::starSystem,
    BlueprintSceneKind::printQuotePlate, BlueprintSceneKind::dominoesTable,
    BlueprintSceneKind::cncWorkshop,     BlueprintSceneKind::aquascapeTank,
    BlueprintSceneKind::golfHole,        BlueprintSceneKind::defenseArena,
};

std::string_view rawValue(BlueprintSceneKind kind);
// Exact, case-sensitive match of a raw value; anything else is no kind.
std::optional<BlueprintSceneKind> blueprintSceneKindFromRawValue(std::string_view raw);

}  // namespace nimbrel
