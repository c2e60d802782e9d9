#include "core/input/nimbrel_mac_input_router.h"

#include "core/util/unicode_text.h"

namespace nimbrel {

std::optional<NimbrelShortcutAction> NimbrelMacInputRouter::handleKeyDown(std::string_view key, bool isRepeat,
                                                                          double now) {
  if (isRepeat) return std::nullopt;
  // Full Unicode lower-casing, so Shift or Caps Lock never changes which shortcut a key is.
  std::string k = unicodeLowercased(key);
  if (const auto it = lastTriggerTime_.find(k);
      it != lastTriggerTime_.end() && now - it->second < debounceSeconds) {
    // Rejected presses leave no trace: the window counts from the last accepted press.
    return std::nullopt;
  }
  lastTriggerTime_[k] = now;
  auto inserted = activeKeys_.insert(std::move(k));
  const std::string& stored = *inserted.first;
  for (int i = 0; i <= static_cast<int>(NimbrelShortcutAction::switchPreset4); ++i) {
    const auto action = static_cast<NimbrelShortcutAction>(i);
    if (shortcutKey(action) == stored) return action;
  }
  return std::nullopt;
}

void NimbrelMacInputRouter::handleKeyUp(std::string_view key) {
  activeKeys_.erase(unicodeLowercased(key));
}

void NimbrelMacInputRouter::flushOnFocusLoss() {
  activeKeys_.clear();
}

}  // namespace nimbrel
