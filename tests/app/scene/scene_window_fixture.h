// A real game window under the test's display: the store, the QML window and its scene
// coordinator, with the frame loop driven by the test instead of the renderer.
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuick3DObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

#include "cragline_store.h"
#include "scene/scene_coordinator.h"

namespace cragline::testing {

inline QGuiApplication& testApplication() {
  static int argc = 1;
  static char name[] = "cragline-scene-test";
  static char* argv[] = {name, nullptr};
  static auto* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  return app ? *app : *static_cast<QGuiApplication*>(QGuiApplication::instance());
}

struct SceneWindow {
  std::unique_ptr<CraglineStore> store;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;
  CraglineSceneCoordinator* coordinator = nullptr;
  QQuickItem* view3D = nullptr;
  double time = 1000.0;

  // Opens the window at 960 x 680 and waits until it is on screen; returns false on failure.
  bool open() {
    testApplication();
    store = std::make_unique<CraglineStore>();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(store.get())}});
    engine->load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
    if (engine->rootObjects().isEmpty()) return false;
    window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    if (!window) return false;
    coordinator = window->findChild<CraglineSceneCoordinator*>();
    view3D = window->findChild<QQuickItem*>(QStringLiteral("craglineView3D"));
    if (!coordinator || !view3D || !coordinator->ready()) return false;
    // These tests look at the scene itself: the heads-up display over it is hidden.
    if (auto* hud = window->findChild<QQuickItem*>(QStringLiteral("craglineHud"))) hud->setVisible(false);
    coordinator->setRunning(false);
    window->resize(960, 680);
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!window->isExposed() && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window->isExposed();
  }

  // One frame task at 60 frames per second of renderer time.
  void frame(double step = 1.0 / 60.0) {
    time += step;
    coordinator->advanceFrame(time);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  QImage grab() { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }

  // The scene's root node, the parent of everything declared in the scene and of the debris.
  QQuick3DObject* sceneRoot() const { return view3D->property("scene").value<QQuick3DObject*>(); }

  // Window pixel of a scene point.
  QPoint project(const QVector3D& scenePoint) const {
    QVector3D p;
    QMetaObject::invokeMethod(view3D, "mapFrom3DScene", Q_RETURN_ARG(QVector3D, p),
                              Q_ARG(QVector3D, scenePoint));
    return view3D->mapToScene(QPointF(p.x(), p.y())).toPoint();
  }
};

}  // namespace cragline::testing
