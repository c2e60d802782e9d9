// How long each kit sheet (share, studio pass, hub) takes to open: from the call that opens it (the studio
// pass's model is made there, its visit merged and written to the stores; the hub draws today's contracts and
// starts its catalog refresh) to the first frame on screen in which the sheet is drawn. Two
// cases per sheet: the sheet already part of the window, and the sheet built at the moment it is
// opened (as a loader would). Prints each run and the medians.
//
// Usage: xvfb-run -a bench_sheet_open [runs] [--screenshots DIR]
// The stores live in a scratch folder and the hub endpoint points at a closed local port, so the
// bench touches no real profile and waits on no network.
#include <stdlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sheet_frame_timing.h"

Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using nimbrel::bench::findItem;
using nimbrel::bench::openAndTime;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string scratch = (std::filesystem::temp_directory_path() / "nimbrel-sheet-bench-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return 1;
  ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("NIMBREL_CLOUD_DIR", (scratch + "/cloud").c_str(), 1);
  ::setenv("NIMBREL_HUB_URL", "http://127.0.0.1:9", 1);  // nothing listens: the refresh fails at once

  QGuiApplication app(argc, argv);
  int runs = 15;
  QString screenshots;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--screenshots" && i + 1 < argc) {
      screenshots = QString::fromLocal8Bit(argv[++i]);
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }

  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent windowComponent(&engine);
  windowComponent.setData(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      width: 960; height: 680; color: "#10141B"
      readonly property string blueprint: '{"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"}'

      NimbrelBlueprintShareSheet { objectName: "share"; currentBlueprint: blueprint }
      NimbrelStudioPassSheet { objectName: "studioPass" }
      NimbrelEcosystemHubSheet { objectName: "hub" }
    })",
                          QUrl("memory:/bench.qml"));
  while (windowComponent.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::unique_ptr<QObject> root(windowComponent.create());
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) {
    std::fprintf(stderr, "%s\n", qPrintable(windowComponent.errorString()));
    return 1;
  }
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  QTest::qWait(500);

  int status = 0;
  const std::pair<const char*, QString> sheets[] = {{"share", "NimbrelBlueprintShareSheet"},
                                                    {"studioPass", "NimbrelStudioPassSheet"},
                                                    {"hub", "NimbrelEcosystemHubSheet"}};
  for (const auto& [name, sheetType] : sheets) {
    QQuickItem* resident = findItem(window->contentItem(), name);
    std::vector<double> inWindow, builtOnOpening;
    for (int i = 0; i < runs; ++i) {
      inWindow.push_back(openAndTime(window, [&] {
        QMetaObject::invokeMethod(resident, "present");
        return resident;
      }));
      QTest::qWait(400);
      QMetaObject::invokeMethod(resident, "dismiss");
      QTest::qWait(400);

      QQmlComponent component(&engine);
      component.setData(("import NimbrelNextKit\n" + sheetType + " {}").toUtf8(), QUrl("memory:/sheet.qml"));
      std::unique_ptr<QQuickItem> built;
      while (component.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
      }
      builtOnOpening.push_back(openAndTime(window, [&] {
        built.reset(qobject_cast<QQuickItem*>(component.create()));
        built->setParentItem(window->contentItem());
        built->setProperty("currentBlueprint", window->property("blueprint"));
        QMetaObject::invokeMethod(built.get(), "present");
        return built.get();
      }));
      QTest::qWait(400);
      QMetaObject::invokeMethod(built.get(), "dismiss");
      QTest::qWait(400);
      built.reset();
      std::printf("%s run %d: in window %.1f ms, built on opening %.1f ms\n", name, i + 1, inWindow.back(),
                  builtOnOpening.back());
    }
    std::printf(
        "%s opens to its first drawn frame: median %.1f ms (in window; its first opening %.1f ms), %.1f ms "
        "(built on opening) over %d runs\n",
        name, median(inWindow), inWindow.front(), median(builtOnOpening), runs);
    if (std::count(inWindow.begin(), inWindow.end(), -1.0) +
        std::count(builtOnOpening.begin(), builtOnOpening.end(), -1.0))
      status = 1;

    if (!screenshots.isEmpty()) {
      QDir().mkpath(screenshots);
      QMetaObject::invokeMethod(resident, "present");
      QTest::qWait(700);
      const QString stem = screenshots + "/" +
                           (QString(name) == "hub"     ? "ecosystem_hub_sheet"
                            : QString(name) == "share" ? "blueprint_share_sheet"
                                                       : "studio_pass_sheet");
      window->grabWindow().save(stem + ".png");
      // The same sheet scrolled half way and to the end.
      QQuickItem* scroller = findItem(resident, "sheetScroller");
      const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
      for (const auto& [suffix, y] : {std::pair{"_middle", end / 2}, std::pair{"_end", end}}) {
        scroller->setProperty("contentY", y);
        QTest::qWait(300);
        window->grabWindow().save(stem + suffix + ".png");
      }
      QMetaObject::invokeMethod(resident, "dismiss");
      QTest::qWait(400);
    }
  }
  root.reset();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
