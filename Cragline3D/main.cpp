// cragline3d: the game window. With --screenshot it renders a number of frames, saves the
// window as a PNG and exits; with --benchmark it reports start-up time and frame rate. A first
// argument that names a command (cragline3d simulate, cragline3d help) runs it headless instead.
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "cli/game_command_line.h"
#include "cragline_app.h"
#include "cragline_store.h"
#include "scene/heap_tuning.h"
#include "scene/scene_coordinator.h"
#include "scene/scene_quality.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

// Seconds since this process was started by the kernel (covers dynamic loading before main).
double secondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = content.rfind(')');
  if (close == std::string::npos) return -1.0;
  // Fields after the command name start at field 3; starttime is field 22.
  std::size_t pos = close + 2;
  for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = content.find(' ', pos) + 1;
  const double startTicks = std::strtod(content.c_str() + pos, nullptr);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 -
         startTicks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
  parser.addOptions({screenshotOption, framesOption, benchmarkOption, sizeOption});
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
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));  // the app's and the kit's QML modules
  engine.setInitialProperties(
      {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject*>(&store))}});
  engine.load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
  auto* window =
      engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return fail(QStringLiteral("the game window could not be created"));
  if (size.isValid()) window->resize(size);
  auto* coordinator = window->findChild<cragline::CraglineSceneCoordinator*>();
  if (!coordinator) return fail(QStringLiteral("the scene view is missing from the window"));

  if (!screenshotPath.isEmpty()) {
    QObject::connect(coordinator, &cragline::CraglineSceneCoordinator::frameAdvanced, window, [&](int count) {
      if (count != frames) return;
      const QImage image = window->grabWindow();
      if (image.isNull() || !image.save(screenshotPath, "PNG")) {
        std::fprintf(stderr, "cragline3d: could not save the screenshot to %s\n", qPrintable(screenshotPath));
        QCoreApplication::exit(1);
        return;
      }
      std::printf("cragline3d: saved %dx%d screenshot after %d frames to %s\n", image.width(), image.height(),
                  count, qPrintable(screenshotPath));
      QCoreApplication::exit(0);
    });
  }

  if (benchmarkSeconds > 0.0) {
    // Frames are counted where they are presented (render thread); timing starts after a
    // short settling period so shader compilation does not count against the rate.
    static std::atomic<int> swapped{0};
    static std::atomic<double> firstFrameSeconds{-1.0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
          if (swapped.fetch_add(1) == 0) firstFrameSeconds = secondsSinceProcessStart();
        },
        Qt::DirectConnection);
    auto* timer = new QElapsedTimer;
    auto* startCount = new int(0);
    QTimer::singleShot(1500, window, [=] {
      *startCount = swapped.load();
      timer->start();
      QTimer::singleShot(static_cast<int>(benchmarkSeconds * 1000.0), window, [=] {
        const double elapsed = static_cast<double>(timer->nsecsElapsed()) * 1e-9;
        const int counted = swapped.load() - *startCount;
        std::printf(
            "{\"coldStartToFirstFrameMs\":%.1f,\"fps\":%.2f,\"frames\":%d,\"height\":%d,\"profile\":\"%s\","
            "\"width\":%d}\n",
            firstFrameSeconds.load() * 1000.0, counted / elapsed, counted, window->height(),
            detected.profile.name.c_str(), window->width());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    });
  }

  // A headless run that never gets its frames must not hang a script.
  if (!screenshotPath.isEmpty()) {
    QTimer::singleShot(300000, window, [] {
      std::fprintf(stderr, "cragline3d: no frames were rendered within 5 minutes\n");
      QCoreApplication::exit(1);
    });
  }
  return QGuiApplication::exec();
}
