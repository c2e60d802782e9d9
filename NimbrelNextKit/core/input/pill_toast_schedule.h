// The toast under the control pill as a schedule over a clock that only moves forward: a flash
// shows its text at once, replacing any other, and asks for the text to be cleared
// kHoldSeconds later, which happens only if that same text is still shown then. A newer toast
// is therefore never cut short by an older one's clear, and the same text flashed twice goes
// when the first flash's time is up.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace nimbrel {

class PillToastSchedule {
 public:
  static constexpr double kHoldSeconds = 3.4;

  // Shows `text` from `now` (seconds) on.
  void flash(std::string text, double now);
  // Carries out every clear due at `now`, oldest first. True when the shown text changed.
  bool expire(double now);

  const std::optional<std::string>& text() const { return text_; }
  // When the next clear is due; none while nothing is pending.
  std::optional<double> nextDeadline() const;

 private:
  struct PendingClear {
    double due;
    std::string text;
  };

  std::optional<std::string> text_;
  // In the order of their flashes, which is also the order of their deadlines.
  std::deque<PendingClear> pending_;
};

}  // namespace nimbrel
