// The four player actions of the expedition and the one table of names they go by: the action
// ids that voice commands and the HUD use, and the short words of the command line.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace cragline {

enum class ExpeditionAction { toggleBelayLock, placePiton, haulExpeditionPack, triggerAlpineGustAndRockfall };

struct ExpeditionActionName {
  ExpeditionAction action;
  std::string_view id;    // "lock_belay": the voice command's action id, also used by the HUD
  std::string_view word;  // "belay": the command line's name
};

// In the order the dock shows them.
inline constexpr std::array<ExpeditionActionName, 4> kExpeditionActionNames{{
    {ExpeditionAction::placePiton, "place_piton", "piton"},
    {ExpeditionAction::haulExpeditionPack, "haul_pack", "haul"},
    {ExpeditionAction::toggleBelayLock, "lock_belay", "belay"},
    {ExpeditionAction::triggerAlpineGustAndRockfall, "trigger_gust", "gust"},
}};

// The action with this id, compared exactly (case-sensitive); nothing for any other text.
constexpr std::optional<ExpeditionAction> expeditionActionFromID(std::string_view id) {
  for (const auto& name : kExpeditionActionNames) {
    if (name.id == id) return name.action;
  }
  return std::nullopt;
}

// The action with this command-line word, compared exactly; nothing for any other text.
constexpr std::optional<ExpeditionAction> expeditionActionFromWord(std::string_view word) {
  for (const auto& name : kExpeditionActionNames) {
    if (name.word == word) return name.action;
  }
  return std::nullopt;
}

}  // namespace cragline
