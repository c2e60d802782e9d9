/*
 * Stores the window's rectangle and maximised flag in the settings, and fits a stored rectangle to
 * the screens present now. placeOnScreens() touches no settings: it picks a screen by visible
 * area, limits the size, then sets the position. Loading accepts a rectangle only when all four
 * numbers are readable.
 */
#include "window_placement.h"

#include <QSettings>
#include <algorithm>

namespace cragline {

namespace {

// How much of the window must stay on a screen for it to open where it was.
constexpr int kVisibleEdge = 64;

const QString kSettingsName = QStringLiteral("cragline3d");

}  // namespace

std::optional<QRect> placeOnScreens(const QRect& saved, const QList<QRect>& screens, QSize minimum) {
  if (saved.width() <= 0 || saved.height() <= 0) return std::nullopt;
  if (screens.isEmpty()) return QRect(saved.topLeft(), saved.size().expandedTo(minimum));
  // The screen that shows most of the window; none when no screen shows enough of it.
  const QRect* home = nullptr;
  qint64 shown = 0;
  for (const QRect& screen : screens) {
    const QRect overlap = screen.intersected(saved);
    const qint64 area = qint64(overlap.width()) * overlap.height();
    // Without overlap the width is 0 and the test fails. On equal areas the earlier screen stays
    // chosen.
    if (overlap.width() >= kVisibleEdge && overlap.height() >= kVisibleEdge && area > shown) {
      home = &screen;
      shown = area;
    }
  }
  const QRect& screen = home ? *home : screens.front();
  // The minimum is applied last and wins: with an 800x600 minimum, 3000x2000 becomes 1920x1080 on
  // a screen of that size, but stays 800 wide on a 640-wide one.
  const QSize size = saved.size().boundedTo(screen.size()).expandedTo(minimum);
  if (!home) {
    return QRect(screen.x() + (screen.width() - size.width()) / 2,
                 screen.y() + (screen.height() - size.height()) / 2, size.width(), size.height());
  }
  // Pulled back inside the screen, as far as it fits.
  const int x = std::max(screen.left(), std::min(saved.x(), screen.right() + 1 - size.width()));
  // bottom() is the last row inside, hence the + 1. On a 1080-high screen at 0, a 600-high window
  // saved at 700 moves to 480. max() comes last, so a window taller than the screen keeps its top
  // edge visible.
  const int y = std::max(screen.top(), std::min(saved.y(), screen.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}

std::optional<WindowPlacement> loadWindowPlacement() {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsName, kSettingsName);
  settings.beginGroup(QStringLiteral("window"));
  bool ok[4] = {};
  const QRect geometry(settings.value(QStringLiteral("x")).toInt(&ok[0]),
                       settings.value(QStringLiteral("y")).toInt(&ok[1]),
                       settings.value(QStringLiteral("width")).toInt(&ok[2]),
                       settings.value(QStringLiteral("height")).toInt(&ok[3]));
  if (!(ok[0] && ok[1] && ok[2] && ok[3]) || geometry.isEmpty()) return std::nullopt;
  return WindowPlacement{geometry, settings.value(QStringLiteral("maximized")).toBool()};
}

bool saveWindowPlacement(const WindowPlacement& placement, QString* error) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsName, kSettingsName);
  settings.beginGroup(QStringLiteral("window"));
  if (!placement.geometry.isEmpty()) {
    settings.setValue(QStringLiteral("x"), placement.geometry.x());
    settings.setValue(QStringLiteral("y"), placement.geometry.y());
    settings.setValue(QStringLiteral("width"), placement.geometry.width());
    settings.setValue(QStringLiteral("height"), placement.geometry.height());
  }
  settings.setValue(QStringLiteral("maximized"), placement.maximized);
  settings.endGroup();
  // setValue() changes memory only; a failed write shows in status() after sync().
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  *error = settings.fileName() + QStringLiteral(" could not be written");
  return false;
}

}  // namespace cragline
