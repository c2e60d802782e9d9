// cragline3d: the game window. With --screenshot it renders a number of frames, saves the
// window as a PNG and exits; with --benchmark it reports start-up time and frame rate. A first
// argument that names a command (cragline3d simulate, cragline3d help) runs it headless instead.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

#include "cli/game_command_line.h"
#include "cragline_app.h"
#include "cragline_store.h"
#include "harness/frame_rate_benchmark.h"
#include "harness/screenshot_harness.h"
#include "scene/heap_tuning.h"
#include "scene/scene_coordinator.h"
#include "scene/scene_quality.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "cragline3d: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto status = cragline::runGameCommand(argc, argv)) return *status;  // cragline3d simulate ...
  cragline::keepPerFrameBuffersResident();
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("cragline3d"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Cragline 3D"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Cragline 3D: a roped four-player climb and haul."));
  parser.addHelpOption();
  const QCommandLineOption screenshotOption(
      QStringLiteral("screenshot"), QStringLiteral("Render, save the window as a PNG at <path> and exit."),
      QStringLiteral("path"));
  const QCommandLineOption framesOption(
      QStringLiteral("frames"), QStringLiteral("Frames to render before the screenshot (default 120)."),
      QStringLiteral("n"), QStringLiteral("120"));
  const QCommandLineOption benchmarkOption(
      QStringLiteral("benchmark"),
      QStringLiteral("Measure start-up time and frame rate for <seconds>, print JSON, exit."),
      QStringLiteral("seconds"));
  const QCommandLineOption sizeOption(
      QStringLiteral("size"), QStringLiteral("Window size, for example 960x680."), QStringLiteral("WxH"));
  const QCommandLineOption gustOption(QStringLiteral("gust"),
                                      QStringLiteral("Set off a crosswind gust and rockfall at start."));
  parser.addOptions({screenshotOption, framesOption, benchmarkOption, sizeOption, gustOption});
  parser.process(app);

  bool ok = false;
  const int frames = parser.value(framesOption).toInt(&ok);
  if (!ok || frames < 1 || frames > 100000)
    return fail(QStringLiteral("--frames takes a whole number from 1 to 100000"));
  const QString screenshotPath = parser.value(screenshotOption);
  if (parser.isSet(screenshotOption) && screenshotPath.isEmpty())
    return fail(QStringLiteral("--screenshot needs a path"));
  double benchmarkSeconds = 0.0;
  if (parser.isSet(benchmarkOption)) {
    benchmarkSeconds = parser.value(benchmarkOption).toDouble(&ok);
    if (!ok || benchmarkSeconds <= 0.0 || benchmarkSeconds > 600.0) {
      return fail(QStringLiteral("--benchmark takes a number of seconds from 0 to 600"));
    }
  }

  QSize size;
  if (parser.isSet(sizeOption)) {
    const QStringList parts = parser.value(sizeOption).split(u'x');
    bool wOk = false, hOk = false;
    if (parts.size() == 2) size = QSize(parts[0].toInt(&wOk), parts[1].toInt(&hOk));
    if (!wOk || !hOk || size.width() < 960 || size.height() < 680 || size.width() > 7680 ||
        size.height() > 4320) {
      return fail(QStringLiteral("--size takes WxH from 960x680 to 7680x4320"));
    }
  }

  const cragline::DetectedRenderProfile& detected = cragline::detectedRenderProfile();
  std::printf("%s\n",
              cragline::describeRenderProfile(detected.profile, detected.glRenderer.toStdString()).c_str());
  std::fflush(stdout);

  cragline::CraglineStore& store = cragline::CraglineApp::store();
  if (parser.isSet(gustOption)) store.triggerAlpineGustAndRockfall();
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));  // the app's and the kit's QML modules
  engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}});
  engine.load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
  auto* window =
      engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return fail(QStringLiteral("the game window could not be created"));
  if (size.isValid()) window->resize(size);
  auto* coordinator = window->findChild<cragline::CraglineSceneCoordinator*>();
  if (!coordinator) return fail(QStringLiteral("the scene view is missing from the window"));

  // The harnesses belong to the window, which stops its render thread before they go.
  if (!screenshotPath.isEmpty())
    new cragline::ScreenshotHarness(*window, *coordinator, frames, screenshotPath, window);
  if (benchmarkSeconds > 0.0) {
    new cragline::FrameRateBenchmark(*window, benchmarkSeconds, QString::fromStdString(detected.profile.name),
                                     window);
  }
  return QGuiApplication::exec();
}
