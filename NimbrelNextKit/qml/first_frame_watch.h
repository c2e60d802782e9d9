// Tells when the first frame synchronised after `arm()` has reached the screen, with either of
// Qt Quick's render loops. With a render thread, the first `frameSwapped` after a change is often
// the frame that was already being drawn before it; this counts swaps on the render thread and
// notes which swap the first frame synchronised after `arm()` will be.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <cstdint>
#include <memory>

namespace nimbrel {

class NimbrelFirstFrameWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

 public:
  using QObject::QObject;
  ~NimbrelFirstFrameWatch() override;

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);

  // Watches for the next frame synchronised from now on; `shown()` follows once it is swapped.
  // Arming again before then moves the watch to the frame after the new call.
  Q_INVOKABLE void arm();
  // Stops watching; no `shown()` follows.
  Q_INVOKABLE void disarm();

 signals:
  void windowChanged();
  // The frame watched for has been swapped to the screen (emitted on this object's thread).
  void shown();

 private:
  // Shared with the render thread's handlers, which may outlive a call into this object.
  struct Frames {
    std::atomic<std::uint64_t> swapped{0};
    // 0: not armed; kArmed: armed, no frame synchronised since; otherwise the swap number that
    // will show the first frame synchronised after arming.
    std::atomic<std::uint64_t> target{0};
  };
  static constexpr std::uint64_t kArmed = ~std::uint64_t{0};

  void onSwapSeen();
  void disconnectWindow();

  QPointer<QQuickWindow> window_;
  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
  QMetaObject::Connection sync_, swapCount_, swapSeen_;
};

}  // namespace nimbrel
