/*
 * Holds one table that ties each shortcut action to its raw name and key. Going from action to
 * text indexes the table directly, while going from raw name to action scans it.
 */
#include "core/input/nimbrel_shortcut_action.h"

#include <array>

namespace nimbrel {

namespace {

struct Row {
  NimbrelShortcutAction action;
  std::string_view raw;
  std::string_view key;
};

// Rows must stand in the enum's order, since lookups use the action's value as index:
// switchPreset1 is 5 and finds row 5.
constexpr std::array<Row, 9> kRows{{
    {NimbrelShortcutAction::togglePrimaryPhysics, "togglePrimaryPhysics", " "},
    {NimbrelShortcutAction::resetCameraOrbit, "resetCameraOrbit", "r"},
    {NimbrelShortcutAction::exportViralReel, "exportViralReel", "v"},
    {NimbrelShortcutAction::triggerVoiceDirector, "triggerVoiceDirector", "m"},
    {NimbrelShortcutAction::toggleTurntable360, "toggleTurntable360", "t"},
    {NimbrelShortcutAction::switchPreset1, "switchPreset1", "1"},
    {NimbrelShortcutAction::switchPreset2, "switchPreset2", "2"},
    {NimbrelShortcutAction::switchPreset3, "switchPreset3", "3"},
    {NimbrelShortcutAction::switchPreset4, "switchPreset4", "4"},
}};

}  // namespace

std::string_view rawValue(NimbrelShortcutAction action) {
  return kRows[static_cast<std::size_t>(action)].raw;
}

std::string_view shortcutKey(NimbrelShortcutAction action) {
  return kRows[static_cast<std::size_t>(action)].key;
}

// Matches exactly, case included; an unknown name yields nothing.
std::optional<NimbrelShortcutAction> shortcutActionFromRaw(std::string_view raw) {
  for (const auto& row : kRows) {
    if (row.raw == raw) return row.action;
  }
  return std::nullopt;
}

}  // namespace nimbrel
