// Helpers for driving the kit's sheets in a real window: load a window from QML text, find items
// anywhere in the scene by objectName (Repeater rows included), scroll a sheet with the mouse
// wheel until an item is in view, and click items where they are on screen.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <ostream>

// Texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace nimbrel::testing {

// Creates the window described by `qml` (whose root is a Window), shows it and waits for it.
inline std::unique_ptr<QObject> showWindow(QQmlEngine& engine, const QByteArray& qml) {
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(qml, QUrl("memory:/window.qml"));
  for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
  std::unique_ptr<QObject> root(component.create());
  EXPECT_TRUE(root) << component.errorString().toStdString();
  if (auto* window = qobject_cast<QQuickWindow*>(root.get())) {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  return root;
}

// The first item named `name` under `root` in the visual tree, depth first; null if none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

inline QString textOf(QQuickItem* item) {
  return item ? item->property("text").toString() : QString();
}

// The item's rectangle in window coordinates.
inline QRectF sceneRect(QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

inline QPoint centreOf(QQuickItem* item) {
  return sceneRect(item).center().toPoint();
}

// Waits until the sheet host under `sheet` rests open on the window's bottom edge (true), or has
// slid away and hidden itself (false), whatever the machine's load.
inline bool waitUntilSheetRests(QQuickItem* sheet, bool open) {
  QQuickItem* panel = findItem(sheet, "sheetPanel");
  QQuickItem* host = panel ? panel->parentItem() : nullptr;
  if (!host) return false;
  const bool rested = QTest::qWaitFor(
      [&] {
        if (!open) return !host->isVisible();
        // A sheet with a lot to draw adds its content after its first frame: that too.
        return host->isVisible() && std::abs(panel->y() + panel->height() - host->height()) < 1e-6 &&
               host->property("contentShown").toBool();
      },
      15000);
  QTest::qWait(30);  // one more frame at rest
  return rested;
}

// Turns the mouse wheel over `scroller` (a Flickable), one notch at a time, until `target` lies
// wholly inside it. False when it never does.
inline bool scrollIntoView(QQuickWindow* window, QQuickItem* scroller, QQuickItem* target) {
  const QRectF view = sceneRect(scroller);
  for (int notch = 0; notch < 60; ++notch) {
    const QRectF rect = sceneRect(target);
    if (view.contains(rect)) return true;
    const QPointF at = view.center();
    const int direction = rect.bottom() > view.bottom() ? -1 : 1;  // negative angle scrolls down
    QWheelEvent wheel(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * direction),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Flickable measures wheel speed from the events' times: each notch gets a later one.
    static quint64 clock = 0;
    clock += 250;
    wheel.setTimestamp(clock);
    QCoreApplication::sendEvent(window, &wheel);
    QElapsedTimer settle;
    settle.start();
    do {
      QTest::qWait(20);
    } while (scroller->property("moving").toBool() && settle.elapsed() < 2000);
  }
  return view.contains(sceneRect(target));
}

}  // namespace nimbrel::testing
