// The window opens where it was last shown, fitted to the screens there are now, and a place
// that cannot be saved is reported.
#include "window_placement.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace cragline {
namespace {

const QSize kMinimum(960, 680);

TEST(WindowPlacement, TheSavedPlaceIsKeptOrFittedToTodaysScreens) {
  const QRect primary(0, 0, 1920, 1050);  // a work area below a top bar
  const QRect right(1920, 0, 1280, 1024);
  const struct {
    const char* name;
    QRect saved;
    QList<QRect> screens;
    std::optional<QRect> placed;
  } cases[] = {
      {"on screen", {100, 80, 1200, 800}, {primary}, QRect(100, 80, 1200, 800)},
      {"on the second screen", {2000, 50, 1000, 700}, {primary, right}, QRect(2000, 50, 1000, 700)},
      {"second screen gone", {2000, 50, 1000, 700}, {primary}, QRect(460, 175, 1000, 700)},
      {"over the right edge", {1500, 300, 1200, 800}, {primary}, QRect(720, 250, 1200, 800)},
      {"larger than the screen", {0, 0, 2560, 1440}, {primary}, QRect(0, 0, 1920, 1050)},
      {"below the minimum", {10, 10, 300, 200}, {primary}, QRect(10, 10, 960, 680)},
      {"only a sliver on screen", {1900, 1030, 1000, 700}, {primary}, QRect(460, 175, 1000, 700)},
      {"no screens known", {-50, 20, 800, 600}, {}, QRect(-50, 20, 960, 680)},
      {"nothing saved", {0, 0, 0, 0}, {primary}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placeOnScreens(c.saved, c.screens, kMinimum), c.placed);
  }
}

TEST(WindowPlacement, SavedPlaceRoundTripsAndAFailedSaveIsReported) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/cragline3d");
  QString error;
  ASSERT_TRUE(saveWindowPlacement({QRect(40, 30, 1111, 777), false}, &error)) << error.toStdString();
  auto loaded = loadWindowPlacement();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->geometry, QRect(40, 30, 1111, 777));
  EXPECT_FALSE(loaded->maximized);
  // A maximised window keeps the normal place saved before.
  ASSERT_TRUE(saveWindowPlacement({QRect(), true}, &error)) << error.toStdString();
  loaded = loadWindowPlacement();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->geometry, QRect(40, 30, 1111, 777));
  EXPECT_TRUE(loaded->maximized);

  // The settings file cannot be replaced: a folder stands in its place.
  ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/cragline3d.conf")));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/cragline3d.conf/inside")));
  EXPECT_FALSE(saveWindowPlacement({QRect(0, 0, 1000, 700), false}, &error));
  EXPECT_TRUE(error.endsWith(QStringLiteral("cragline3d.conf could not be written"))) << error.toStdString();
  QDir(folder + QStringLiteral("/cragline3d.conf")).removeRecursively();
}

}  // namespace
}  // namespace cragline
