/*
 * Measures a window's frame rate, prints one line of JSON and ends the application. One timer
 * drives two phases: a settling wait whose frames are left out, then the measured span. The render
 * thread counts frames in an atomic that the timer's handlers read.
 */
#include "harness/frame_rate_benchmark.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <cstdio>

#include "harness/process_start_time.h"

namespace cragline {

namespace {
constexpr int kSettleMs = 1500;
}

FrameRateBenchmark::FrameRateBenchmark(QQuickWindow& window, double seconds, QString profileName,
                                       QObject* parent)
    : QObject(parent), window_(window), seconds_(seconds), profileName_(std::move(profileName)) {
  // Direct: frameSwapped comes on the render thread, which only touches the two atomics.
  connect(&window, &QQuickWindow::frameSwapped, this, &FrameRateBenchmark::onFrameSwapped,
          Qt::DirectConnection);
  phase_.setSingleShot(true);
  connect(&phase_, &QTimer::timeout, this, &FrameRateBenchmark::startMeasuring);
  phase_.start(kSettleMs);
}

void FrameRateBenchmark::onFrameSwapped() {
  // fetch_add gives the count before adding, so only the first frame records a time. An unknown
  // process start is stored as -1 and printed as -1000.0.
  if (swapped_.fetch_add(1) == 0) firstFrameSeconds_ = secondsSinceProcessStart().value_or(-1.0);
}

void FrameRateBenchmark::startMeasuring() {
  countAtStart_ = swapped_.load();
  elapsed_.start();
  // Without this the timer's second timeout would start measuring again.
  disconnect(&phase_, &QTimer::timeout, this, nullptr);
  connect(&phase_, &QTimer::timeout, this, &FrameRateBenchmark::report);
  phase_.start(static_cast<int>(seconds_ * 1000.0));
}

void FrameRateBenchmark::report() {
  const double elapsed = static_cast<double>(elapsed_.nsecsElapsed()) * 1e-9;
  // Divided by the measured time, since the timer may fire late: 300 frames in 5.01 s is 59.88
  // fps.
  const int counted = swapped_.load() - countAtStart_;
  std::printf(
      "{\"coldStartToFirstFrameMs\":%.1f,\"fps\":%.2f,\"frames\":%d,\"height\":%d,\"profile\":\"%s\","
      "\"width\":%d}\n",
      firstFrameSeconds_.load() * 1000.0, counted / elapsed, counted, window_.height(),
      qPrintable(profileName_), window_.width());
  std::fflush(stdout);
  QCoreApplication::exit(0);
}

}  // namespace cragline
