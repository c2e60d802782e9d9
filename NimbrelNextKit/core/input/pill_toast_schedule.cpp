/*
 * Queues one clear per flash and drops it once due, applied or not.
 */
#include "core/input/pill_toast_schedule.h"

#include <utility>

namespace nimbrel {

void PillToastSchedule::flash(std::string text, double now) {
  // Copied here because the next line moves the text away.
  pending_.push_back({now + kHoldSeconds, text});
  text_ = std::move(text);
}

bool PillToastSchedule::expire(double now) {
  bool changed = false;
  while (!pending_.empty() && pending_.front().due <= now) {
    // With A flashed at 0 s and B at 1 s, the clear at 3.4 finds B and changes nothing.
    if (text_ && *text_ == pending_.front().text) {
      text_.reset();
      changed = true;
    }
    pending_.pop_front();
  }
  return changed;
}

std::optional<double> PillToastSchedule::nextDeadline() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.front().due;
}

}  // namespace nimbrel
