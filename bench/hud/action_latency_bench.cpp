// How long a click on a dock button takes to reach the screen: from the mouse press to the
// first frame swapped after the store changed the banner. Prints each run and the median.
// Usage: xvfb-run -a bench_hud_action_latency [runs]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cragline_app.h"
#include "cragline_store.h"
#include "game_window.h"
#include "scene/heap_tuning.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

int main(int argc, char** argv) {
  cragline::keepPerFrameBuffersResident();  // as the game does
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  cragline::CraglineStore& store = cragline::CraglineApp::store();
  QQmlApplicationEngine engine;
  QQuickWindow* window = cragline::bench::openGameWindow(engine);
  if (!window) return 1;
  auto* button = window->findChild<QQuickItem*>(QStringLiteral("belayButton"));
  if (!button) return 1;
  const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    bool changed = false, shown = false;
    QElapsedTimer timer;
    auto onBanner =
        QObject::connect(&store, &cragline::CraglineStore::statusBannerChanged, [&] { changed = true; });
    auto onFrame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
      if (changed) shown = true;
    });
    timer.start();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    while (!shown && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ms.push_back(timer.nsecsElapsed() / 1e6);
    QObject::disconnect(onBanner);
    QObject::disconnect(onFrame);
    std::printf("run %d: %.1f ms\n", i + 1, ms.back());
    QTest::qWait(200);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("click to next frame showing the banner: median %.1f ms over %d runs\n", ms[ms.size() / 2],
              runs);
  return 0;
}
