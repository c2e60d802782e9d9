// The heads-up display in a real window: its texts and highlights follow the store, the dock's
// buttons and slider drive it, and key presses go through the shortcut router.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cragline_store.h"
#include "root_view_fixture.h"

// Drives the root view with simulated clicks, drags and key events, then compares its texts and
// highlights with the store behind them. Importing the plugin links the statically built QML
// module into this program, so that its types can be found. Each fixture test gets a fresh window
// and store, but within a test every step starts from what the one before left, so the order of
// the clicks and keys matters. The last test loads the main window's own QML file with a separate
// store and engine.
Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace {

using cragline::CraglineStore;
using cragline::testing::RootView;

TEST_F(RootView, NewWindowShowsTheStartingExpedition) {
  EXPECT_EQ(text("titleText"), "Cragline 3D");
  EXPECT_EQ(text("bannerText"), "3,840 m Summit Pitch · 4P Roped Co-Op Active");
  EXPECT_EQ(text("crewBadgeText"), "4P Rope");
  EXPECT_EQ(text("altitudeText"), "3840 m");
  EXPECT_EQ(text("packValueText"), "$175,000");
  EXPECT_EQ(text("windText"), "Crosswind 24 kt");
  EXPECT_EQ(buttonTitle("pitonButton"), "Piton (3)");
  EXPECT_EQ(buttonTitle("haulButton"), "Haul Pack");
  EXPECT_EQ(buttonTitle("belayButton"), "Belay Lock");
  EXPECT_EQ(buttonTitle("rockfallButton"), "Rockfall");
  // highlighted() also gives false for a missing item; the two false checks mean something because
  // the title checks above have found the same buttons.
  EXPECT_TRUE(highlighted("pitonButton"));
  EXPECT_FALSE(highlighted("haulButton"));
  EXPECT_TRUE(highlighted("belayButton"));
  EXPECT_FALSE(highlighted("rockfallButton"));
}

TEST_F(RootView, DockButtonsRunTheActions) {
  click("belayButton");
  EXPECT_EQ(buttonTitle("belayButton"), "Pay Slack");
  EXPECT_FALSE(highlighted("belayButton"));
  EXPECT_EQ(text("bannerText"), "Belay Slack — Paying Out Lead Rope");

  click("rockfallButton");
  EXPECT_TRUE(highlighted("rockfallButton"));
  EXPECT_EQ(text("windText"), "Crosswind 48 kt");
  // The wind goes 24, 48, 22: the second press settles at 22 kt instead of restoring the first
  // value, and both presses count, which gives the 2 below.
  click("rockfallButton");
  EXPECT_FALSE(highlighted("rockfallButton"));
  EXPECT_EQ(text("windText"), "Crosswind 22 kt");
  EXPECT_EQ(text("bannerText"), "Summit Wind Stabilized (22 kt)");
  EXPECT_EQ(store_.rockfallCounter(), 2);

  click("pitonButton");
  EXPECT_EQ(buttonTitle("pitonButton"), "Piton (4)");
  EXPECT_EQ(text("altitudeText"), "3875 m");
  EXPECT_EQ(text("bannerText"), "Titanium Piton #4 Anchored · 3875 m");

  for (int i = 0; i < 5; ++i) click("haulButton");
  EXPECT_NEAR(store_.haulHeightMeters(), 4.2f, 1e-5f);
  EXPECT_EQ(text("bannerText"), "Hauling $175,000 Expedition Pack Up Pitch!");
}

TEST_F(RootView, DraggingTheSliderToThirtySixChangesOnlyTheWind) {
  QQuickItem* slider = item("windSlider");
  ASSERT_TRUE(slider);
  const QString banner = text("bannerText");
  // Drag the handle to where 36 knots lies on the track.
  const double from = slider->property("from").toDouble(), to = slider->property("to").toDouble();
  const double left = slider->property("leftPadding").toDouble();
  const double track = slider->property("availableWidth").toDouble();
  // Maps knots linearly onto the track: if the range were 0 to 60 on a track 120 pixels wide, 36
  // would lie 72 pixels past the left padding.
  auto xFor = [&](double knots) { return left + (knots - from) / (to - from) * track; };
  const QPointF start = slider->mapToScene(QPointF(xFor(24), slider->height() / 2));
  const QPointF end = slider->mapToScene(QPointF(xFor(36), slider->height() / 2));
  QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
  // Dividing by 10.0 spreads the moves evenly; with whole numbers i / 10 would stay 0 until the
  // last one.
  for (int i = 1; i <= 10; ++i) {
    QTest::mouseMove(window_.get(), (start + (end - start) * (i / 10.0)).toPoint());
  }
  QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, end.toPoint());
  EXPECT_EQ(store_.windKnots(), 36.0);
  EXPECT_EQ(text("windText"), "Crosswind 36 kt");
  // The highlight follows the wind and not the rockfall count: it is lit at 36 kt while the count
  // is still 0, and unlit at 24 and 22.
  EXPECT_TRUE(highlighted("rockfallButton"));
  EXPECT_EQ(text("bannerText"), banner);
  EXPECT_EQ(store_.rockfallCounter(), 0);
}

TEST_F(RootView, KeysGoThroughTheShortcutRouter) {
  QTest::keyClick(window_.get(), Qt::Key_Space, Qt::NoModifier);
  EXPECT_FALSE(store_.belayLocked());
  QTest::keyClick(window_.get(), Qt::Key_1);
  EXPECT_EQ(store_.pitonCount(), 4);
  QTest::keyClick(window_.get(), Qt::Key_2);
  EXPECT_NEAR(store_.haulHeightMeters(), 3.1f, 1e-5f);
  QTest::keyClick(window_.get(), Qt::Key_3);
  EXPECT_EQ(store_.rockfallCounter(), 1);

  // A repeat of a mapped key does nothing; t is swallowed; x travels on.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), /*autorep=*/true);
  QCoreApplication::sendEvent(window_.get(), &repeat);
  EXPECT_EQ(store_.pitonCount(), 4);
  // A key event starts out accepted, so false here shows that it was delivered and nothing took
  // it.
  EXPECT_FALSE(repeat.isAccepted());

  QKeyEvent t(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
  QCoreApplication::sendEvent(window_.get(), &t);
  EXPECT_TRUE(t.isAccepted());
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(window_.get(), &x);
  EXPECT_FALSE(x.isAccepted());
  EXPECT_EQ(store_.pitonCount(), 4);
  EXPECT_TRUE(store_.belayLocked() == false);
}

TEST(GameWindow, HostsTheRootViewAndCannotShrinkBelowItsMinimum) {
  // Declared before the engine so that it is destroyed after it: the window's bindings never
  // outlive the store they read.
  CraglineStore store;
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.setInitialProperties(
      {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject*>(&store))}});
  engine.load(QUrl(QStringLiteral("qrc:/Cragline3D/qml/CraglineMainWindow.qml")));
  // load() returns nothing; an empty list of root objects is the sign that the QML failed.
  ASSERT_FALSE(engine.rootObjects().isEmpty());
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->minimumSize(), QSize(960, 680));
  EXPECT_EQ(window->title(), "Cragline 3D");
  EXPECT_TRUE(window->findChild<QQuickItem*>(QStringLiteral("craglineRootView")));
  EXPECT_TRUE(window->findChild<QQuickItem*>(QStringLiteral("controlPillSlot")));
}

}  // namespace

// Qt Quick windows need a QGuiApplication, so it is created before the first test and outlives the
// last.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
