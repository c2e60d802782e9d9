// The nine single-key shortcuts of the kit. Raw values are the case names.
#pragma once

#include <optional>
#include <string_view>

namespace nimbrel {

enum class NimbrelShortcutAction {
  togglePrimaryPhysics,
  resetCameraOrbit,
  exportViralReel,
  triggerVoiceDirector,
  toggleTurntable360,
  switchPreset1,
  switchPreset2,
  switchPreset3,
  switchPreset4,
};

std::string_view rawValue(NimbrelShortcutAction action);
std::optional<NimbrelShortcutAction> shortcutActionFromRaw(std::string_view raw);
// The lower-case key that triggers the action (" " for space).
std::string_view shortcutKey(NimbrelShortcutAction action);

}  // namespace nimbrel
