// The start-up and frame-rate measurement: frames are counted where they are presented (the
// render thread's frameSwapped), timing starts after a 1.5 s settling period so shader
// compilation does not count against the rate, and after the measured seconds one JSON line
// goes to stdout ({"coldStartToFirstFrameMs", "fps", "frames", "height", "profile", "width"})
// and the application quits with 0.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>

class QQuickWindow;

namespace cragline {

class FrameRateBenchmark : public QObject {
  Q_OBJECT

 public:
  FrameRateBenchmark(QQuickWindow& window, double seconds, QString profileName, QObject* parent = nullptr);

 private:
  void onFrameSwapped();  // render thread
  void startMeasuring();
  void report();

  QQuickWindow& window_;
  double seconds_;
  QString profileName_;
  std::atomic<int> swapped_{0};
  // Seconds from process start to the first presented frame; negative until then, or when the
  // process start time is unknown.
  std::atomic<double> firstFrameSeconds_{-1.0};
  int countAtStart_ = 0;
  QElapsedTimer elapsed_;
  QTimer phase_;
};

}  // namespace cragline
