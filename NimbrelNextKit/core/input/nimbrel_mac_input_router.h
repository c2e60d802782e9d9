// Turns key presses of the game window into shortcut actions: auto-repeat is ignored and each
// key is debounced on its own, so a bouncing or hammered key fires at most once per window.
// Used on the thread that handles the window's key events.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/input/nimbrel_shortcut_action.h"

namespace nimbrel {

class NimbrelMacInputRouter {
 public:
  NimbrelMacInputRouter() = default;

  // `key` is the text the press produced, in UTF-8 (malformed bytes are tolerated); `now` is in
  // seconds on a clock that only moves forward.
  std::optional<NimbrelShortcutAction> handleKeyDown(std::string_view key, bool isRepeat, double now);
  void handleKeyUp(std::string_view key);
  void flushOnFocusLoss();

  double debounceSeconds = 0.14;

  const std::set<std::string>& activeKeys() const { return activeKeys_; }
  const std::unordered_map<std::string, double>& lastTriggerTime() const { return lastTriggerTime_; }

 private:
  std::set<std::string> activeKeys_;
  std::unordered_map<std::string, double> lastTriggerTime_;
};

}  // namespace nimbrel
