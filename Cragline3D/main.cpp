// cragline3d: the game window. With --screenshot it renders a number of frames, saves the
// window as a PNG and exits; with --benchmark it reports start-up time and frame rate. A first
// argument that names a command (cragline3d simulate, cragline3d help) runs it headless instead.
// A link argument (nimbrel-3d://blueprint?code=..., cragline3d://open) is opened in the game; when
// the user's game is already running, the link goes to it and this start exits.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <memory>
#include <utility>

#include "cli/game_command_line.h"
#include "cragline_app.h"
#include "cragline_store.h"
#include "game_link.h"
#include "harness/frame_rate_benchmark.h"
#include "harness/screenshot_harness.h"
#include "link_channel.h"
#include "scene/heap_tuning.h"
#include "scene/scene_coordinator.h"
#include "scene/scene_quality.h"
#include "termination_signals.h"
#include "window_placement.h"

// Both QML modules are static plugins here. Without these references the linker could drop their
// registration code, and the engine would not find the modules when it loads the window.
Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

// Returns 1 so that main can print and leave in one statement. savePlacement and openLink ignore
// the result and use it just to print.
int fail(const QString& message) {
  std::fprintf(stderr, "cragline3d: %s\n", qPrintable(message));
  return 1;
}

// The --size check in main repeats these limits as plain numbers, so change both together.
const QSize kMinimumWindowSize(960, 680);

// --help and --version answer without a display.
bool asksForHelpOrVersion(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray word(argv[i]);
    if (word == "-h" || word == "--help" || word == "-?" || word == "--help-all" || word == "-v" ||
        word == "--version")
      return true;
  }
  return false;
}

// Clears just the minimized bit: a window that is minimized and maximized comes back maximized,
// not at its normal size.
void bringToFront(QQuickWindow& window) {
  if (window.windowStates() & Qt::WindowMinimized)
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
  window.setVisible(true);
  window.raise();
  window.requestActivate();
}

// The saved place, fitted to today's screens, as the window's initial properties.
void restorePlacement(QVariantMap& initial, bool& maximized) {
  const auto saved = cragline::loadWindowPlacement();
  // With nothing saved, both outputs stay untouched and the window opens with the defaults of its
  // QML.
  if (!saved) return;
  QList<QRect> screens;
  // The primary screen goes first and the loop below skips it, so it is listed once, ahead of the
  // others.
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
  }
  // If no rectangle comes back, no geometry is set, but the maximized state below is still
  // restored.
  if (const auto rect = cragline::placeOnScreens(saved->geometry, screens, kMinimumWindowSize)) {
    initial.insert(QStringLiteral("x"), rect->x());
    initial.insert(QStringLiteral("y"), rect->y());
    initial.insert(QStringLiteral("width"), rect->width());
    initial.insert(QStringLiteral("height"), rect->height());
  }
  maximized = saved->maximized;
}

void savePlacement(const QQuickWindow& window) {
  const Qt::WindowStates states = window.windowStates();
  // Nothing is written for a minimized window, so this call leaves an earlier saved placement as
  // it was.
  if (states & Qt::WindowMinimized) return;
  cragline::WindowPlacement placement;
  placement.maximized = states & Qt::WindowMaximized;
  // A maximized or full-screen window reports the area it fills, not the size the user chose, so
  // geometry then keeps its default value.
  if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen))) placement.geometry = window.geometry();
  QString error;
  if (!cragline::saveWindowPlacement(placement, &error))
    fail(QStringLiteral("the window's size and place were not saved: ") + error);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The test is whether a status came back, not what it is: a command that ends with 0 also leaves
  // here, before any application object exists.
  if (const auto status = cragline::runGameCommand(argc, argv)) return *status;  // cragline3d simulate ...
  // Name and version are static settings, so they can precede the application object. The
  // --version answer prints them.
  QCoreApplication::setApplicationName(QStringLiteral("cragline3d"));
  QCoreApplication::setApplicationVersion(QStringLiteral(CRAGLINE_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Cragline 3D: a roped four-player climb and haul."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("link"),
      QStringLiteral("A link to open: nimbrel-3d://blueprint?code=<share code> loads a shared blueprint, "
                     "cragline3d://open just opens the game. A running game gets the link and comes to the "
                     "front."),
      QStringLiteral("[link]"));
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
  if (asksForHelpOrVersion(argc, argv)) {
    // QCoreApplication loads no platform plugin, which is why this branch works without a display.
    // It must come before the QGuiApplication below, since a process may hold just one application
    // object.
    QCoreApplication app(argc, argv);
    parser.process(app);  // prints the answer and exits
    return 0;
  }

  cragline::keepPerFrameBuffersResident();
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Cragline 3D"));
  QGuiApplication::setDesktopFileName(QStringLiteral(CRAGLINE_APP_ID));
  parser.process(app);

  bool ok = false;
  // Checked even without --screenshot, where the default 120 passes. Text such as "12.5" leaves ok
  // false.
  const int frames = parser.value(framesOption).toInt(&ok);
  if (!ok || frames < 1 || frames > 100000)
    return fail(QStringLiteral("--frames takes a whole number from 1 to 100000"));
  const QString screenshotPath = parser.value(screenshotOption);
  // An empty path must stop here, because harnessRun below reads an empty path as "no screenshot
  // asked for".
  if (parser.isSet(screenshotOption) && screenshotPath.isEmpty())
    return fail(QStringLiteral("--screenshot needs a path"));
  // Zero means no benchmark, so the check below refuses it as a value.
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
    // "1280x720" gives two parts and sets both flags. "1280" gives one part, leaves both flags
    // false and is refused. Without the option, size stays invalid and is skipped when the
    // window's properties are filled in.
    if (parts.size() == 2) size = QSize(parts[0].toInt(&wOk), parts[1].toInt(&hOk));
    if (!wOk || !hOk || size.width() < 960 || size.height() < 680 || size.width() > 7680 ||
        size.height() > 4320) {
      return fail(QStringLiteral("--size takes WxH from 960x680 to 7680x4320"));
    }
  }

  const QStringList links = parser.positionalArguments();
  if (links.size() > 1) return fail(QStringLiteral("give at most one link"));
  const QByteArray link = links.isEmpty() ? QByteArray() : links.front().toUtf8();

  // The screenshot and benchmark runs stand alone: they neither serve links nor remember the window.
  const bool harnessRun = !screenshotPath.isEmpty() || benchmarkSeconds > 0.0;
  // Stays null in a harness run or when the channel could not be claimed, so later uses test it
  // first.
  std::unique_ptr<cragline::GameLinkServer> linkServer;
  if (!harnessRun) {
    cragline::LinkChannelClaim claim =
        cragline::claimLinkChannel(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                                   link.isEmpty() ? QByteArrayLiteral("cragline3d://open") : link);
    if (claim.forwarded) {
      const cragline::GameLinkOutcome& outcome = claim.forwarded->outcome;
      std::fprintf(outcome.accepted ? stdout : stderr, "cragline3d: the running game: %s\n",
                   qPrintable(outcome.message));
      // The exit status passes on the running game's verdict, so a script sees a refused link as
      // 1.
      return outcome.accepted ? 0 : 1;
    }
    // Not fatal: the game goes on without receiving links from later starts.
    if (!claim.server) {
      std::fprintf(stderr, "cragline3d: links opened later will start another game: %s\n",
                   qPrintable(claim.error));
    }
    linkServer = std::move(claim.server);
    cragline::quitOnTerminationSignals();
  }

  const cragline::DetectedRenderProfile& detected = cragline::detectedRenderProfile();
  std::printf("%s\n",
              cragline::describeRenderProfile(detected.profile, detected.glRenderer.toStdString()).c_str());
  // Piped output is buffered in blocks, so without the flush this line could stay unseen while the
  // game runs.
  std::fflush(stdout);

  cragline::CraglineStore& store = cragline::CraglineApp::store();
  // Set off before the QML loads, so the window is built on a store where it has already happened.
  if (parser.isSet(gustOption)) store.triggerAlpineGustAndRockfall();
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));  // the app's and the kit's QML modules
  QVariantMap initial{{QStringLiteral("store"), QVariant::fromValue(&store)}};
  bool maximized = false;
  if (!harnessRun) restorePlacement(initial, maximized);
  // Comes after restorePlacement so that --size replaces the saved width and height while the
  // saved x and y stay.
  if (size.isValid()) {
    initial.insert(QStringLiteral("width"), size.width());
    initial.insert(QStringLiteral("height"), size.height());
  }
  // Must precede load(), which creates the root object with these values.
  engine.setInitialProperties(initial);
  engine.load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
  // A failed load leaves no root objects, and a root of another type casts to null. The one check
  // below covers both.
  auto* window =
      engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return fail(QStringLiteral("the game window could not be created"));
  if (maximized) window->setWindowStates(Qt::WindowMaximized);
  // The signal comes while exec() is still winding down and the engine, with its window, is alive.
  // Passing window as context drops the connection if the window goes first.
  if (!harnessRun)
    QObject::connect(&app, &QGuiApplication::aboutToQuit, window, [window] { savePlacement(*window); });
  auto* coordinator = window->findChild<cragline::CraglineSceneCoordinator*>();
  if (!coordinator) return fail(QStringLiteral("the scene view is missing from the window"));

  // The harnesses belong to the window, which stops its render thread before they go.
  if (!screenshotPath.isEmpty())
    new cragline::ScreenshotHarness(*window, *coordinator, frames, screenshotPath, window);
  if (benchmarkSeconds > 0.0) {
    new cragline::FrameRateBenchmark(*window, benchmarkSeconds, QString::fromStdString(detected.profile.name),
                                     window);
  }

  // Links: outcomes show as the control pill's toast, refusals also on stderr.
  const cragline::GameLinkOpener opener(store, [window](const QString& text) {
    // Looked up on each call, so no pointer to the pill can go stale. QML functions take QVariant
    // arguments, hence the Q_ARG type. If the pill or its function is missing, the text goes to
    // stderr.
    QObject* pill = window->findChild<QObject*>(QStringLiteral("controlPill"));
    if (!pill || !QMetaObject::invokeMethod(pill, "flashToast", Q_ARG(QVariant, text)))
      std::fprintf(stderr, "cragline3d: %s\n", qPrintable(text));
  });
  // Holds opener by reference, and so do the copies stored in the handlers below. The opener is a
  // local of main and outlives the event loop that runs them.
  const auto openLink = [&opener](const QByteArray& text) {
    const cragline::GameLinkOutcome outcome = opener.open(text);
    if (!outcome.accepted) fail(outcome.message);
    return outcome;
  };
  if (linkServer) {
    // The window comes forward even when the link is then refused, so the user sees the toast.
    linkServer->setHandler([window, openLink](const QByteArray& text) {
      bringToFront(*window);
      return openLink(text);
    });
  }
  // This start's own link, once the first frame is on screen (so its toast is seen).
  if (!link.isEmpty()) {
    // frameSwapped fires for every frame, and several queued calls may be waiting, so the flag
    // lets just the first one through. It is shared because a lambda's own copies are const. With
    // a threaded render loop the signal comes from the render thread, and the queued connection
    // moves the work to the window's thread.
    auto opened = std::make_shared<bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [opened, link, openLink] {
          if (std::exchange(*opened, true)) return;
          openLink(link);
        },
        Qt::QueuedConnection);
  }
  return QGuiApplication::exec();
}
