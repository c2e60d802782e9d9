// Times a kit sheet's opening in a real window: from the call that opens it to the first frame
// swapped to the screen in which part of its panel is drawn.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
#include <functional>

namespace nimbrel::bench {

inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Runs `open`, which opens a sheet and returns it, and gives the milliseconds until a frame that
// shows part of its panel has been swapped to the screen; -1 when none came within 5 s. The
// panel's position is read while the scene is synchronised (the GUI thread waits then), so this
// works with either render loop. Pass the sheet as `existing` when it is there before `open`
// runs: a simulated click processes events, and a frame may be synchronised inside it.
inline double openAndTime(QQuickWindow* window, const std::function<QQuickItem*()>& open,
                          QQuickItem* existing = nullptr) {
  std::atomic<QQuickItem*> panel{nullptr};
  std::atomic<bool> panelOnScreen{false};
  std::atomic<qint64> shownAt{-1};
  QElapsedTimer timer;
  auto sync = QObject::connect(
      window, &QQuickWindow::beforeSynchronizing, window,
      [&] {
        QQuickItem* p = panel.load();
        panelOnScreen = p && p->isVisible() && p->y() < window->height() - 1;
      },
      Qt::DirectConnection);
  auto swap = QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [&] {
        if (panelOnScreen && shownAt < 0) shownAt = timer.nsecsElapsed();
      },
      Qt::DirectConnection);
  if (existing) panel = findItem(existing, "sheetPanel");
  timer.start();
  QQuickItem* sheet = open();
  if (!existing) panel = sheet ? findItem(sheet, "sheetPanel") : nullptr;
  window->update();
  while (shownAt < 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  QObject::disconnect(sync);
  QObject::disconnect(swap);
  return shownAt < 0 ? -1 : shownAt / 1e6;
}

}  // namespace nimbrel::bench
