// The HUD's frosted panels in the real game window: they take the pointer from the scene behind
// them, every text on them keeps a contrast of 4.5 : 1 over the brightest backdrop (measured on
// the window's pixels), and the read-out's digits keep their width as the numbers change.
#include <gtest/gtest.h>

#include <QQuaternion>
#include <QTest>
#include <QVector3D>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "root_view_fixture.h"

namespace {

using cragline::testing::RootView;

// Relative luminance of an sRGB pixel (0 black, 1 white).
double luminance(QRgb pixel) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrastRatio(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

class HudGlass : public RootView {
 protected:
  QObject* camera() const {
    auto* view = root_->findChild<QQuickItem*>(QStringLiteral("craglineView3D"));
    return view ? view->property("camera").value<QObject*>() : nullptr;
  }
  // Where the camera stands and how it is turned, as one comparable text.
  std::string cameraPose() const {
    QObject* cam = camera();
    if (!cam) return "<no camera>";
    const auto p = cam->property("position").value<QVector3D>();
    const auto r = cam->property("rotation").value<QQuaternion>();
    return QStringLiteral("(%1 %2 %3) (%4 %5 %6 %7)")
        .arg(p.x())
        .arg(p.y())
        .arg(p.z())
        .arg(r.scalar())
        .arg(r.x())
        .arg(r.y())
        .arg(r.z())
        .toStdString();
  }
  QPoint centreOf(QQuickItem* i) const {
    return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  }
  void drag(QPoint from, QPoint by) {
    QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window_.get(), from + by * step / 10);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, from + by);
  }
  void doubleClick(QPoint at) { QTest::mouseDClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at); }
  void wheel(QPoint at, int notches) {
    QWheelEvent event(at, window_->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window_.get(), &event);
  }
  void settle() { QTest::qWait(120); }
};

TEST_F(HudGlass, PanelsTakeTheDragTheDoubleClickAndTheWheel) {
  ASSERT_TRUE(camera());
  const QPoint openScene(480, 330);
  // Points on the glass that no control covers: the title bar's middle, the read-out, and the
  // dock's crosswind label.
  const struct {
    const char* name;
    QPoint at;
  } panels[] = {{"title bar", centreOf(item("hudTopBar"))},
                {"read-out", centreOf(item("summitReadout"))},
                {"dock", centreOf(item("windText"))}};

  // On the open scene each gesture moves the camera, so the checks below can see a leak.
  const std::string home = cameraPose();
  drag(openScene, QPoint(120, 40));
  settle();
  const std::string orbited = cameraPose();
  ASSERT_NE(orbited, home) << "a drag on the scene orbits";
  wheel(openScene, 2);
  settle();
  ASSERT_NE(cameraPose(), orbited) << "the wheel on the scene zooms";

  const std::string before = cameraPose();
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.name);
    drag(panel.at, QPoint(120, 40));
    settle();
    EXPECT_EQ(cameraPose(), before) << "dragged";
    doubleClick(panel.at);
    settle();
    EXPECT_EQ(cameraPose(), before) << "double-clicked";
    wheel(panel.at, 3);
    settle();
    EXPECT_EQ(cameraPose(), before) << "scrolled";
  }
  // A drag that starts on a control stays with the control.
  for (const char* control : {"haulButton", "windSlider"}) {
    drag(centreOf(item(control)), QPoint(120, -60));
    settle();
    EXPECT_EQ(cameraPose(), before) << "dragged from " << control;
  }
  // Controls on the panels still work, and the scene still goes home on a double click.
  click("haulButton");
  EXPECT_NEAR(store_.haulHeightMeters(), 3.1f, 1e-5f);
  doubleClick(openScene);
  settle();
  EXPECT_EQ(cameraPose(), home) << "a double click on the scene goes home";
}

// Every visible text of the HUD (titles, read-outs, symbols), with its painted rectangle in the
// window and whether it is lighter than what lies behind it.
struct HudText {
  QQuickItem* item;
  QString label;
  QRect rect;
  bool light;
};

std::vector<HudText> hudTexts(QQuickItem* hud) {
  std::vector<HudText> texts;
  const auto items = hud->findChildren<QQuickItem*>();
  for (QQuickItem* i : items) {
    if (!i->inherits("QQuickText") || !i->isVisible() || i->property("text").toString().isEmpty()) continue;
    const QRect rect = i->mapRectToScene(i->boundingRect()).toAlignedRect();
    const QColor color = i->property("color").value<QColor>();
    // Symbols are named by their glyph's code, texts by what they say.
    const QString shown = i->property("text").toString();
    const QString label =
        shown.size() == 1 ? QStringLiteral("symbol U+%1").arg(shown.at(0).unicode(), 4, 16) : shown;
    texts.push_back({i, label, rect, luminance(color.rgb()) > 0.2});
  }
  return texts;
}

TEST_F(HudGlass, EveryTextKeepsItsContrastOverTheBrightestBackdrop) {
  auto* coordinator = root_->findChild<QObject*>(QStringLiteral("craglineSceneCoordinator"));
  if (coordinator) coordinator->setProperty("running", false);  // one still scene for both grabs
  auto* sceneView = item("craglineSceneView");
  ASSERT_TRUE(sceneView);
  QQuickItem* hud = item("craglineHud");
  ASSERT_TRUE(hud);
  // Hover one unhighlighted button: its lighter hover fill is the harder case for its title.
  QTest::mouseMove(window_.get(), centreOf(item("haulButton")));

  // A white sheet laid over the scene is the brightest backdrop there can be.
  QQmlComponent whiteSheet(&engine_);
  whiteSheet.setData("import QtQuick\nRectangle { anchors.fill: parent; color: 'white'; visible: false }",
                     QUrl(QStringLiteral("memory:/white.qml")));
  auto* white = qobject_cast<QQuickItem*>(whiteSheet.create());
  ASSERT_TRUE(white) << whiteSheet.errorString().toStdString();
  white->setParentItem(sceneView);

  const std::vector<HudText> texts = hudTexts(hud);
  ASSERT_GE(texts.size(), 15u);  // 6 read-out and title texts, badge, crosswind, 4 titles, 5 symbols
  for (bool whiteBackdrop : {false, true}) {
    const char* backdrop = whiteBackdrop ? "white backdrop" : "the scene's clouds";
    SCOPED_TRACE(backdrop);
    white->setVisible(whiteBackdrop);
    settle();
    const QImage withText = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    for (const HudText& t : texts) t.item->setOpacity(0.0);
    settle();
    const QImage behindText = window_->grabWindow().convertToFormat(QImage::Format_RGB32);
    for (const HudText& t : texts) t.item->setOpacity(1.0);
    ASSERT_EQ(withText.size(), QSize(960, 680));

    double worst = 1e9;
    std::ostringstream report;
    QString worstLabel;
    for (const HudText& t : texts) {
      // The glyphs' fullest pixel against the background pixel under the text that is closest
      // to the text's own colour: the contrast that is left where the backdrop is brightest.
      const QRect r = t.rect.intersected(withText.rect());
      ASSERT_FALSE(r.isEmpty()) << t.label.toStdString();
      double ink = t.light ? 0.0 : 1.0, ground = t.light ? 0.0 : 1.0;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
          const double i = luminance(withText.pixel(x, y)), g = luminance(behindText.pixel(x, y));
          ink = t.light ? std::max(ink, i) : std::min(ink, i);
          ground = t.light ? std::max(ground, g) : std::min(ground, g);
        }
      }
      const double ratio = contrastRatio(ink, ground);
      EXPECT_GE(ratio, 4.5) << t.label.toStdString() << ": text " << ink << " on " << ground;
      if (ratio < worst) worst = ratio, worstLabel = t.label;
      report << "  " << t.label.toStdString() << " " << std::setprecision(3) << ratio << "\n";
    }
    std::cout << "contrast over " << backdrop << ", worst " << worst << " : 1 (" << worstLabel.toStdString()
              << "):\n"
              << report.str();
  }
}

TEST_F(HudGlass, ReadOutDigitsKeepTheirWidth) {
  for (const char* name : {"altitudeText", "packValueText", "windText"}) {
    EXPECT_EQ(item(name)->property("font").value<QFont>().family(), "Inter Tabular") << name;
  }
  QQuickItem* readout = item("summitReadout");
  ASSERT_TRUE(readout);
  readout->setProperty("altitudeMeters", 1111);
  const qreal width = readout->width();
  for (int altitude : {3840, 3875, 8888, 4070}) {
    readout->setProperty("altitudeMeters", altitude);
    EXPECT_EQ(readout->width(), width) << altitude << " m";
  }
}

}  // namespace
