// How long the blueprint share sheet takes to open in a real 960 x 680 window: from the call that
// opens it (which makes its model, encoding the scene and its room invite) to the first frame
// swapped with the sheet's items in it. Target: median under 100 ms. Prints each run, the median
// and the first (cold) opening.
// Usage: xvfb-run -a bench_blueprint_share_sheet [runs]
//        xvfb-run -a bench_blueprint_share_sheet --screenshot PATH [--large] [--failed-import] [--copied]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"

// A statically linked QML module needs its plugin named in the program, or the linker may drop it
// and the import in main's QML would fail.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using namespace nimbrel;

// The scene the expedition store shares after a few actions.
Nimbrel3DBlueprint sceneBlueprint() {
  return {1,
          BlueprintSceneKind::defenseArena,
          "Alpine Pitch 3875m · 4 Pitons",
          "stormGust",
          {{"altM", 3875.0}, {"pitons", 4.0}, {"windKt", 48.0}},
          {{"belayLocked", true}},
          {}};
}

// Runs the event loop until the window swaps a frame, and returns false if none comes within 5
// seconds. Events are handled in slices of at most about 5 ms, so the flag and the time limit are
// checked often.
bool waitForFrame(QQuickWindow* window) {
  bool swapped = false;
  const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  QElapsedTimer timer;
  timer.start();
  while (!swapped && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The lambda refers to a local of this function, so the connection must not outlive the call.
  QObject::disconnect(connection);
  return swapped;
}

}  // namespace

// Has two modes that share the same window: with --screenshot it brings the sheet into the
// requested state, saves one image and exits before any timing; otherwise it opens and closes the
// sheet repeatedly and prints the times.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int runs = 15;
  const char* screenshot = nullptr;
  bool large = false, failedImport = false, copied = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (!std::strcmp(argv[i], "--large")) {
      large = true;
    } else if (!std::strcmp(argv[i], "--failed-import")) {
      failedImport = true;
    } else if (!std::strcmp(argv[i], "--copied")) {
      copied = true;
    } else {
      // Any other argument is read as the run count. Text that is no number gives 0, which is
      // raised to 1, so the list of times is never empty when its front and middle are read.
      runs = std::max(1, std::atoi(argv[i]));
    }
  }

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  // A dusk sky stands in for the game's scene behind the sheet.
  component.setData(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      width: 960; height: 680
      Rectangle {
        anchors.fill: parent
        gradient: Gradient {
          GradientStop { position: 0; color: "#3B5B84" }
          GradientStop { position: 0.6; color: "#C98A6B" }
          GradientStop { position: 1; color: "#5A4A55" }
        }
      }
      NimbrelBlueprintShareSheet { objectName: "sheet"; appID: "com.nimbrel.tidewatch" }
    })",
                    QUrl(QStringLiteral("memory:/bench.qml")));
  while (component.isLoading()) QCoreApplication::processEvents();
  // Declared after the engine, so it is destroyed before it, as QML objects must be. A failed
  // creation gives null, which the window check below catches together with a root of another
  // type.
  std::unique_ptr<QObject> root(component.create());
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  auto* sheet = root->findChild<QQuickItem*>(QStringLiteral("sheet"));
  // Set before the sheet is presented, because opening it encodes the scene.
  sheet->setProperty("currentBlueprint", QString::fromStdString(*writeBlueprintJson(sceneBlueprint())));
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return 1;
  // Lets the window's own start-up frames pass, so that they are less likely to be taken for the
  // sheet's first frame.
  QTest::qWait(300);

  if (screenshot) {
    QMetaObject::invokeMethod(sheet, "present");
    QTest::qWait(500);
    auto* host = sheet->findChild<QQuickItem*>(QStringLiteral("shareSheetHost"));
    if (large) host->setProperty("detent", QStringLiteral("large"));
    if (failedImport) {
      std::string code = NimbrelUGCShareCodec::encode(sceneBlueprint()).shareCode;
      // Changes exactly one character and keeps the length: '0' becomes '1' and anything else
      // becomes '0', so the result is sure to differ from the encoded code.
      code[6] = code[6] == '0' ? '1' : '0';
      auto* model = sheet->property("model").value<QObject*>();
      model->setProperty("importText", QString::fromStdString(code));
      sheet->findChild<QQuickItem*>(QStringLiteral("importField"))
          ->setProperty("text", QString::fromStdString(code));
      QMetaObject::invokeMethod(model, "load");
    }
    QTest::qWait(600);
    if (copied) {
      for (const char* name : {"shareCodeButton", "inviteButton"}) {
        auto* button = sheet->findChild<QQuickItem*>(QString::fromLatin1(name));
        // The click is given in window coordinates, so the button's centre is mapped from its own
        // coordinates to the scene first.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
      }
      QTest::qWait(300);
    }
    return window->grabWindow().save(QString::fromLocal8Bit(screenshot)) ? 0 : 1;
  }

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(sheet, "present");
    // The timer keeps running: this is the share spent inside present, and the time stored below
    // covers it plus the wait for the frame.
    const double made = timer.nsecsElapsed() / 1e6;
    if (!waitForFrame(window)) return 1;
    ms.push_back(timer.nsecsElapsed() / 1e6);
    std::printf("run %d: %.1f ms (sheet made in %.1f ms)\n", i + 1, ms.back(), made);
    QMetaObject::invokeMethod(sheet, "dismiss");
    // Leaves the sheet time to close outside the timed stretch, before the next run opens it
    // again.
    QTest::qWait(450);
  }
  // Read before sorting, which would move the first opening away from the front.
  const double cold = ms.front();
  std::sort(ms.begin(), ms.end());
  // With 15 runs the index is 7, the eighth sorted time; with an even count such as 4 it is 2, the
  // upper of the two middle times.
  std::printf("share sheet open to first frame: median %.1f ms over %d runs (first opening %.1f ms)\n",
              ms[ms.size() / 2], runs, cold);
  return 0;
}
