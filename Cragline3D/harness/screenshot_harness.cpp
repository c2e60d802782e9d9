/*
 * Waits for the coordinator's frame count to reach the requested number, then grabs the window and
 * ends the event loop with an exit code. The single-shot timer started in the constructor is the
 * other way out.
 */
#include "harness/screenshot_harness.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <cstdio>

#include "scene/scene_coordinator.h"

namespace cragline {

namespace {
constexpr int kDeadlineMs = 5 * 60 * 1000;
}

ScreenshotHarness::ScreenshotHarness(QQuickWindow& window, CraglineSceneCoordinator& coordinator, int frames,
                                     QString path, QObject* parent)
    : QObject(parent), window_(window), frames_(frames), path_(std::move(path)) {
  connect(&coordinator, &CraglineSceneCoordinator::frameAdvanced, this, &ScreenshotHarness::onFrame);
  // A headless run that never gets its frames must not hang a script.
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [] {
    std::fprintf(stderr, "cragline3d: no frames were rendered within 5 minutes\n");
    QCoreApplication::exit(1);
  });
  deadline_.start(kDeadlineMs);
}

void ScreenshotHarness::onFrame(int count) {
  // The count must equal frames_: later frames that arrive before the loop ends take no second
  // screenshot.
  if (count != frames_) return;
  deadline_.stop();
  const QImage image = window_.grabWindow();
  if (image.isNull() || !image.save(path_, "PNG")) {
    std::fprintf(stderr, "cragline3d: could not save the screenshot to %s\n", qPrintable(path_));
    QCoreApplication::exit(1);
    return;
  }
  std::printf("cragline3d: saved %dx%d screenshot after %d frames to %s\n", image.width(), image.height(),
              count, qPrintable(path_));
  // stdout is buffered when it goes to a pipe, so the line is pushed out before shutdown begins.
  std::fflush(stdout);
  QCoreApplication::exit(0);
}

}  // namespace cragline
