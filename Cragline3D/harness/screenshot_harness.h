// The headless screenshot: after a number of frames the window is grabbed and saved as a PNG,
// and the application quits with 0, or with 1 when the file could not be written or no frames
// came within five minutes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QQuickWindow;

namespace cragline {

class CraglineSceneCoordinator;

class ScreenshotHarness : public QObject {
  Q_OBJECT

 public:
  ScreenshotHarness(QQuickWindow& window, CraglineSceneCoordinator& coordinator, int frames, QString path,
                    QObject* parent = nullptr);

 private:
  void onFrame(int count);

  QQuickWindow& window_;
  int frames_;
  QString path_;
  QTimer deadline_;
};

}  // namespace cragline
