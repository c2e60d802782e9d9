/*
 * Remembers the key, scan code and timestamp of the last genuine release and compares them with
 * the next press on the watched window. A matching press is swallowed and a copy flagged as
 * auto-repeat is sent in its place; the copy passes through this same filter, which lets it by. A
 * change of window or a loss of focus forgets the release.
 */
#include "cragline_key_repeat_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace cragline {

CraglineKeyRepeatFilter::CraglineKeyRepeatFilter(QObject* parent) : QObject(parent) {}

CraglineKeyRepeatFilter::~CraglineKeyRepeatFilter() {
  if (window_) window_->removeEventFilter(this);
}

QWindow* CraglineKeyRepeatFilter::window() const {
  return window_;
}

void CraglineKeyRepeatFilter::setWindow(QWindow* window) {
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  // A release seen on the old window must not pair with a press on the new one.
  releasedTimestamp_ = 0;
  if (window_) window_->installEventFilter(this);
  emit windowChanged();
}

bool CraglineKeyRepeatFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::KeyRelease: {
      const auto* release = static_cast<QKeyEvent*>(event);
      if (release->isAutoRepeat()) return false;
      releasedKey_ = release->key();
      releasedScanCode_ = release->nativeScanCode();
      releasedTimestamp_ = release->timestamp();
      return false;
    }
    case QEvent::KeyPress: {
      const auto* press = static_cast<QKeyEvent*>(event);
      const bool disguisedRepeat = !press->isAutoRepeat() && releasedTimestamp_ != 0 &&
                                   press->timestamp() == releasedTimestamp_ && press->key() == releasedKey_ &&
                                   press->nativeScanCode() == releasedScanCode_;
      releasedTimestamp_ = 0;  // only the press right after a release can complete the pair
      if (!disguisedRepeat) return false;
      QKeyEvent repeat(QEvent::KeyPress, press->key(), press->modifiers(), press->nativeScanCode(),
                       press->nativeVirtualKey(), press->nativeModifiers(), press->text(), /*autorep=*/true,
                       press->count(), press->device());
      repeat.setTimestamp(press->timestamp());
      QCoreApplication::sendEvent(window_, &repeat);
      // The sender looks only at its own event, so the copy's verdict has to be carried back to
      // it.
      event->setAccepted(repeat.isAccepted());
      return true;
    }
    case QEvent::FocusOut:
      releasedTimestamp_ = 0;
      return false;
    default:
      return false;
  }
}

}  // namespace cragline
