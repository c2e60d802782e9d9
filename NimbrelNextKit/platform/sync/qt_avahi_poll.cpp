/*
 * Each Avahi watch becomes a pair of socket notifiers and each timeout a single-shot timer, and
 * the constructor at the end puts the functions that manage them into the AvahiPoll table. Avahi
 * calls those functions to create, change and free its handles, and Qt's signals call back into
 * Avahi through the stored callback and userdata. The poll keeps no list of handles, so each one
 * lives until Avahi frees it.
 */
#include "platform/sync/qt_avahi_poll.h"

#include <sys/time.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <limits>

// Avahi declares these types and leaves them to the poll implementation.
struct AvahiWatch {
  int fd;
  AvahiWatchCallback callback;
  void* userdata;
  QSocketNotifier* read = nullptr;
  QSocketNotifier* write = nullptr;
  // The event delivered last, kept so that watchGetEvents can answer from inside the callback;
  // zero until the first one.
  AvahiWatchEvent fired = static_cast<AvahiWatchEvent>(0);
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback;
  void* userdata;
  QTimer* timer = nullptr;
};

namespace nimbrel {
namespace {

void setWatchEvents(AvahiWatch* w, AvahiWatchEvent events) {
  w->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
  w->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

void fire(AvahiWatch* w, AvahiWatchEvent event) {
  w->fired = event;
  // The callback may free the watch; nothing touches it afterwards.
  w->callback(w, w->fd, event, w->userdata);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
  auto* w = new AvahiWatch{fd, callback, userdata};
  w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
  w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
  // The notifier is its own context object, so disconnecting it in watchFree also cuts this lambda
  // and its raw pointer to the watch.
  QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { fire(w, AVAHI_WATCH_IN); });
  QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { fire(w, AVAHI_WATCH_OUT); });
  // Notifiers start enabled, so the unwanted ones are switched off here; a socket is nearly always
  // writable and would otherwise keep the event loop spinning.
  setWatchEvents(w, events);
  return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) {
  return w->fired;
}

void watchFree(AvahiWatch* w) {
  // Possibly called from inside the notifier's own signal: disabled now, deleted once it returns.
  for (QSocketNotifier* n : {w->read, w->write}) {
    n->setEnabled(false);
    n->disconnect();
    n->deleteLater();
  }
  delete w;
}

// Milliseconds from now until an absolute time of day, as Avahi gives deadlines.
int delayUntil(const struct timeval* tv) {
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  // With a deadline of 10.2 s and a clock at 9.9 s this is 1 * 1000 - 700 = 300 ms.
  const long long ms = (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000 +
                       (static_cast<long long>(tv->tv_usec) - now.tv_usec) / 1000;
  // A deadline already past becomes 0, which fires on the next pass of the event loop.
  return static_cast<int>(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max()));
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
  if (tv) {
    t->timer->start(delayUntil(tv));
  } else {
    t->timer->stop();
  }
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
  auto* t = new AvahiTimeout{callback, userdata};
  t->timer = new QTimer;
  t->timer->setSingleShot(true);
  t->timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
  // A null time leaves the timer created but stopped, ready for a later timeoutUpdate.
  timeoutUpdate(t, tv);
  return t;
}

void timeoutFree(AvahiTimeout* t) {
  t->timer->stop();
  t->timer->disconnect();
  t->timer->deleteLater();
  delete t;
}

}  // namespace

QtAvahiPoll::QtAvahiPoll() {
  poll_.userdata = this;
  poll_.watch_new = &watchNew;
  poll_.watch_update = &setWatchEvents;
  poll_.watch_get_events = &watchGetEvents;
  poll_.watch_free = &watchFree;
  poll_.timeout_new = &timeoutNew;
  poll_.timeout_update = &timeoutUpdate;
  poll_.timeout_free = &timeoutFree;
}

}  // namespace nimbrel
