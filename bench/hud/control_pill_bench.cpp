// The control pill in the real game window: how long each of its sheets takes from the click on
// its button to the first frame on screen that shows the sheet, and the game's frame rate with
// the pill on screen against the rate without it, measured in alternating stretches of one run so
// both see the same machine load. Prints each run and the medians.
//
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" bench_hud_control_pill [runs] [--seconds S]
//            [--screenshots DIR]
// With --screenshots it saves, at 960 x 680 and at 1920 x 1080, the game with the pill, with a
// toast under it, and with each sheet open. The stores live in a scratch folder and the hub
// endpoint points at a closed local port, so the bench touches no real profile and waits on no
// network.
#include <stdlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../sheets/sheet_frame_timing.h"
#include "game_window.h"
#include "scene/heap_tuning.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using nimbrel::bench::findItem;
using nimbrel::bench::openAndTime;

struct PillSheet {
  const char* symbol;
  const char* sheet;
  const char* name;
};

constexpr PillSheet kSheets[] = {
    {"mic.fill", "pillVoiceSheet", "voice"},
    {"film.stack.fill", "pillReelSheet", "reel"},
    {"square.and.arrow.up", "pillShareSheet", "share"},
    {"door.left.hand.open", "pillEcosystemSheet", "ecosystem_hub"},
    {"sparkles.rectangle.stack", "pillStudioPassSheet", "studio_pass"},
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QPoint centreOf(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void closeSheet(QQuickWindow* window) {
  QTest::keyClick(window, Qt::Key_Escape);
  QTest::qWait(450);
}

// Frames presented per second over `seconds`, after half a second of settling.
double measureFps(QQuickWindow* window, double seconds) {
  QTest::qWait(500);
  std::atomic<int> frames{0};
  auto counter = QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(counter);
  return frames / (timer.nsecsElapsed() / 1e9);
}

void saveScreenshots(QQuickWindow* window, QQuickItem* pill, const QString& dir) {
  QDir().mkpath(dir);
  for (const QSize size : {QSize(960, 680), QSize(1920, 1080)}) {
    window->resize(size);
    QTest::qWait(1500);
    const QString prefix = QString("%1/game_%2x%3_").arg(dir).arg(size.width()).arg(size.height());
    window->grabWindow().save(prefix + "pill.png");

    // A toast: a quick command from the voice sheet, as a player would give it.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(pill, "controlPillButton:mic.fill")));
    QTest::qWait(600);
    QQuickItem* voice = findItem(window->contentItem(), "pillVoiceSheet");
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(voice, "voiceChip:Drop piton anchor")));
    QTest::qWait(700);
    window->grabWindow().save(prefix + "toast.png");
    QTest::qWait(3500);  // the toast goes

    for (const PillSheet& sheet : kSheets) {
      QTest::mouseClick(window, Qt::LeftButton, {},
                        centreOf(findItem(pill, QString("controlPillButton:") + sheet.symbol)));
      QTest::qWait(900);
      window->grabWindow().save(prefix + sheet.name + "_sheet.png");
      closeSheet(window);
    }
  }
  window->resize(960, 680);
  QTest::qWait(1000);
}

}  // namespace

int main(int argc, char** argv) {
  std::string scratch = (std::filesystem::temp_directory_path() / "nimbrel-pill-bench-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return 1;
  ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("NIMBREL_CLOUD_DIR", (scratch + "/cloud").c_str(), 1);
  ::setenv("NIMBREL_HUB_URL", "http://127.0.0.1:9", 1);  // nothing listens: the refresh fails at once

  cragline::keepPerFrameBuffersResident();  // as the game does
  QGuiApplication app(argc, argv);
  int runs = 9;
  double seconds = 3;
  QString screenshots;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--screenshots" && i + 1 < argc) {
      screenshots = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::max(0.5, std::atof(argv[++i]));
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }

  int status = 0;
  {
    QQmlApplicationEngine engine;
    QQuickWindow* window = cragline::bench::openGameWindow(engine);
    if (!window) return 1;
    QQuickItem* pill = findItem(window->contentItem(), "controlPill");
    if (!pill) {
      std::fprintf(stderr, "no control pill in the game window\n");
      return 1;
    }

    for (const PillSheet& sheet : kSheets) {
      QQuickItem* button = findItem(pill, QString("controlPillButton:") + sheet.symbol);
      QQuickItem* shown = findItem(window->contentItem(), sheet.sheet);
      std::vector<double> ms;
      for (int i = 0; i < runs; ++i) {
        ms.push_back(openAndTime(
            window,
            [&] {
              QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
              return shown;
            },
            shown));
        if (ms.back() < 0) status = 1;
        QTest::qWait(400);
        closeSheet(window);
      }
      std::printf("%s sheet, click to first frame:", sheet.name);
      for (double v : ms) std::printf(" %.1f", v);
      std::printf(" ms; median %.1f ms\n", median(ms));
    }

    std::vector<double> withPill, withoutPill, ratios;
    for (int i = 0; i < runs; ++i) {
      pill->setVisible(true);
      withPill.push_back(measureFps(window, seconds));
      pill->setVisible(false);
      withoutPill.push_back(measureFps(window, seconds));
      ratios.push_back(withPill.back() / withoutPill.back());
      std::printf("fps run %d: with pill %.1f, without %.1f\n", i + 1, withPill.back(), withoutPill.back());
    }
    pill->setVisible(true);
    std::printf("fps median with pill %.1f, without %.1f; median ratio with / without %.3f over %d pairs\n",
                median(withPill), median(withoutPill), median(ratios), runs);

    if (!screenshots.isEmpty()) saveScreenshots(window, pill, screenshots);
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
