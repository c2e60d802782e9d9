#include "first_frame_watch.h"

namespace nimbrel {

NimbrelFirstFrameWatch::~NimbrelFirstFrameWatch() {
  disconnectWindow();
}

void NimbrelFirstFrameWatch::disconnectWindow() {
  QObject::disconnect(sync_);
  QObject::disconnect(swapCount_);
  QObject::disconnect(swapSeen_);
}

void NimbrelFirstFrameWatch::setWindow(QQuickWindow* window) {
  if (window == window_) return;
  disconnectWindow();
  window_ = window;
  frames_->target = 0;
  if (window) {
    // Both run where the window emits them: on the render thread while the GUI thread waits for
    // the synchronisation, or on the GUI thread without a render thread. They touch only the
    // shared counters.
    const std::shared_ptr<Frames> frames = frames_;
    sync_ = connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [frames] {
          std::uint64_t armed = kArmed;
          frames->target.compare_exchange_strong(armed, frames->swapped.load() + 1);
        },
        Qt::DirectConnection);
    swapCount_ = connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { frames->swapped.fetch_add(1); },
        Qt::DirectConnection);
  }
  emit windowChanged();
}

void NimbrelFirstFrameWatch::arm() {
  frames_->target = kArmed;
  // Swaps reach this object only while it watches. Connected after the count, so the count
  // already includes the swap a call reports.
  if (window_ && !swapSeen_) {
    swapSeen_ = connect(window_, &QQuickWindow::frameSwapped, this, &NimbrelFirstFrameWatch::onSwapSeen,
                        Qt::QueuedConnection);
  }
}

void NimbrelFirstFrameWatch::disarm() {
  frames_->target = 0;
  QObject::disconnect(swapSeen_);
  swapSeen_ = {};
}

void NimbrelFirstFrameWatch::onSwapSeen() {
  const std::uint64_t target = frames_->target.load();
  if (target == 0 || target == kArmed || frames_->swapped.load() < target) return;
  disarm();
  emit shown();
}

}  // namespace nimbrel
