// Marks the auto-repeats that X11 disguises as a key release followed by a fresh press. While a
// key is held, the X server sends repeated release/press pairs; Qt normally folds each pair
// into one auto-repeat press, but when the press has not yet arrived as the release is read, it
// delivers both as they are. Such a pair carries one timestamp, which a real release and a new
// press never share, so this filter, installed on the window, turns a press of the key just
// released, with the release's timestamp, into an auto-repeat press: a held key then acts once.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace cragline {

class CraglineKeyRepeatFilter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The window whose key events are filtered; the filter moves with it when it changes.
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

 public:
  explicit CraglineKeyRepeatFilter(QObject* parent = nullptr);
  ~CraglineKeyRepeatFilter() override;

  QWindow* window() const;
  void setWindow(QWindow* window);

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void windowChanged();

 private:
  QPointer<QWindow> window_;
  // The last key release seen and not yet followed by another press; timestamp 0 is no release
  // (input events without a time of their own carry 0 and are never paired).
  int releasedKey_ = 0;
  quint32 releasedScanCode_ = 0;
  quint64 releasedTimestamp_ = 0;
};

}  // namespace cragline
