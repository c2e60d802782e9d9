// The game window's size and place between runs, kept with QSettings in the user's XDG config
// folder ($XDG_CONFIG_HOME/cragline3d/cragline3d.conf, group "window").
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace cragline {

struct WindowPlacement {
  // The window's content area when it is neither maximised nor full screen, in screen
  // coordinates. Saving an empty one keeps the one saved before (a maximised window does not
  // tell its normal size).
  QRect geometry;
  bool maximized = false;
};

// Where a window last shown at `saved` opens on the screens whose work areas are `screens`
// (the first is the primary screen): the same size, clamped to the screen and to `minimum`, at
// the same place when at least a corner's worth of it is still on a screen, moved fully onto
// that screen when it hangs over an edge, and centred on the primary screen when it would be
// off every screen. Nothing for a saved size that is empty.
std::optional<QRect> placeOnScreens(const QRect& saved, const QList<QRect>& screens, QSize minimum);

// The placement saved by the last run; nothing when none was saved or it cannot be read.
std::optional<WindowPlacement> loadWindowPlacement();
// Writes the placement and flushes it to disk. False, with `error`, when it was not saved.
bool saveWindowPlacement(const WindowPlacement& placement, QString* error);

}  // namespace cragline
