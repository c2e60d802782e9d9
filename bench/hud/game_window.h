// The real game window for the HUD benches: the game's root QML over the process's store, at
// 960 x 680, on screen and past its start-up.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <QVariant>

#include "cragline_app.h"
#include "cragline_store.h"

namespace cragline::bench {

// Null when the window could not be made or shown.
inline QQuickWindow* openGameWindow(QQmlApplicationEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.setInitialProperties(
      {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject*>(&CraglineApp::store()))}});
  engine.load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
  auto* window =
      engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return nullptr;
  window->resize(960, 680);
  if (!QTest::qWaitForWindowExposed(window)) return nullptr;
  QTest::qWait(1500);  // past start-up
  return window;
}

}  // namespace cragline::bench
