// Runs Avahi's client library on Qt's event loop: an AvahiPoll whose watches are
// QSocketNotifiers and whose timeouts are QTimers, so every Avahi callback arrives on the thread
// that made the poll, between other events. The poll must outlive every client made with it.
#pragma once

#include <avahi-common/watch.h>

namespace nimbrel {

class QtAvahiPoll {
 public:
  QtAvahiPoll();
  QtAvahiPoll(const QtAvahiPoll&) = delete;
  QtAvahiPoll& operator=(const QtAvahiPoll&) = delete;

  const AvahiPoll* poll() const { return &poll_; }

 private:
  AvahiPoll poll_{};
};

}  // namespace nimbrel
