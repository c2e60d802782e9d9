// The kit's QML components in a real window: every symbol of the table exists in the icon font,
// a frosted panel blurs, tints, dims and rounds what lies behind it and takes the pointer, and
// digits set in the kit's tabular face all take one width.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtPlugin>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/liveops/ecosystem_portals.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "core/util/symbol_glyphs.h"

Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

TEST(KitSymbols, EveryTableGlyphExistsInTheIconFont) {
  const QRawFont font(
      QString("/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf"), 16.0);
  ASSERT_TRUE(font.isValid());
  EXPECT_EQ(font.familyName().toStdString(), std::string(nimbrel::kSymbolFontFamily));
  for (const char* name :
       {"pin.fill", "arrow.up.circle.fill", "lock.fill", "wind", "figure.climbing", "checkmark.circle.fill",
        "circle", "square.and.arrow.up", "checkmark.seal.fill", "lock.circle", "arrow.up.right.square",
        "mic.fill", "film.stack.fill", "globe", "no.such.symbol"}) {
    EXPECT_TRUE(font.supportsCharacter(uint(nimbrel::symbolGlyph(name)))) << name;
  }
  // Every symbol the portfolio's apps and the hub's portals name has its own entry in the table.
  std::vector<std::string> named;
  for (const auto app : nimbrel::allNimbrelAppIDs()) named.emplace_back(nimbrel::iconSymbol(app));
  for (const auto& portal : nimbrel::NimbrelEcosystemPortals::allDestinations()) named.push_back(portal.icon);
  for (const auto& name : named) {
    EXPECT_TRUE(nimbrel::hasSymbolGlyph(name)) << name;
    EXPECT_TRUE(font.supportsCharacter(uint(nimbrel::symbolGlyph(name)))) << name;
  }
}

// Renders `qml` in a 200 x 120 window and returns the grabbed frame. `afterFirstFrame`, when
// given, runs on the root object once the window has shown a frame; the next frame is grabbed.
QImage render(const QByteArray& qml, const std::function<void(QObject*)>& afterFirstFrame = {}) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(qml, QUrl("memory:/test.qml"));
  for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
  std::unique_ptr<QObject> root(component.create());
  EXPECT_TRUE(root) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) return {};
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  QTest::qWait(200);
  if (afterFirstFrame) {
    afterFirstFrame(root.get());
    QTest::qWait(200);
  }
  return window->grabWindow();
}

// A red left half and a blue right half under a 120 x 80 panel at (40, 20) that straddles the
// edge. The panel sits in `holder`, which the test may move after the first frame, and blurs
// either its own capture or one capture of the whole backdrop.
QByteArray frostedPanelScene(bool sharedCapture, int holderX) {
  return QByteArray(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      width: 200; height: 120; color: "black"
      Item {
        id: backdrop
        anchors.fill: parent
        Rectangle { x: 0; width: 100; height: 120; color: "#ff0000" }
        Rectangle { x: 100; width: 100; height: 120; color: "#0000ff" }
      }
      ShaderEffectSource {
        id: wholeBackdrop
        sourceItem: backdrop
        hideSource: false
        visible: false
        textureSize: Qt.size(50, 30)
      }
      Item {
        objectName: "holder"
        x: )") +
         QByteArray::number(holderX) + R"(
        FrostedPanel {
          x: 40; y: 20; width: 120; height: 80; radius: 16
          backdrop: backdrop
          backdropCapture: )" +
         (sharedCapture ? "wholeBackdrop" : "null") + R"(
          tint: Qt.rgba(0, 0, 0, 0)
          borderWidth: 0
        }
      }
    })";
}

TEST(FrostedPanel, BlursTintsAndRoundsTheBackdropUnderIt) {
  struct Case {
    const char* name;
    bool sharedCapture;
    bool movedAfterFirstFrame;
  };
  for (const Case& c : {Case{"own capture", false, false}, Case{"shared capture", true, false},
                        Case{"own capture, moved by layout", false, true},
                        Case{"shared capture, moved by layout", true, true}}) {
    SCOPED_TRACE(c.name);
    // A moved panel starts 90 px to the left, over red only, and is then put in place.
    const QImage frame =
        render(frostedPanelScene(c.sharedCapture, c.movedAfterFirstFrame ? -90 : 0), [&](QObject* root) {
          if (c.movedAfterFirstFrame) root->findChild<QObject*>("holder")->setProperty("x", 0);
        });
    ASSERT_FALSE(frame.isNull());
    const qreal dpr = frame.devicePixelRatio();
    auto at = [&](int x, int y) { return frame.pixelColor(int(x * dpr), int(y * dpr)); };
    // Outside the panel the backdrop is untouched.
    EXPECT_EQ(at(10, 60), QColor(255, 0, 0));
    EXPECT_EQ(at(190, 60), QColor(0, 0, 255));
    // On the red/blue edge inside the panel the colours are mixed by the blur.
    const QColor edge = at(100, 60);
    EXPECT_GT(edge.red(), 40);
    EXPECT_GT(edge.blue(), 40);
    // Far from the edge the panel shows the frosted colour of the backdrop right under it.
    EXPECT_GT(at(50, 60).red(), 200);
    EXPECT_LT(at(50, 60).blue(), 60);
    EXPECT_GT(at(150, 60).blue(), 200);
    EXPECT_LT(at(150, 60).red(), 60);
    // The rounded corner leaves the backdrop visible in the panel's bounding box corner.
    EXPECT_EQ(at(41, 21), QColor(255, 0, 0));
  }
}

// Relative luminance of an sRGB colour (0 black, 1 white).
double luminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

TEST(FrostedPanel, HoldsTheGlassBelowItsLuminanceCeilingKeepingTheHue) {
  // White and red halves under a clear panel whose glass may reach a luminance of 0.06.
  const QImage frame = render(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      width: 200; height: 120; color: "black"
      Item {
        id: backdrop
        anchors.fill: parent
        Rectangle { x: 0; width: 100; height: 120; color: "white" }
        Rectangle { x: 100; width: 100; height: 120; color: "#ff2020" }
      }
      FrostedPanel {
        x: 10; y: 10; width: 180; height: 100; radius: 8; borderWidth: 0
        backdrop: backdrop; tint: Qt.rgba(0, 0, 0, 0); maxLuminance: 0.06
      }
    })");
  ASSERT_FALSE(frame.isNull());
  const qreal dpr = frame.devicePixelRatio();
  auto at = [&](int x, int y) { return frame.pixelColor(int(x * dpr), int(y * dpr)); };
  EXPECT_EQ(at(5, 60), QColor(255, 255, 255)) << "outside the panel the backdrop is untouched";
  const QColor overWhite = at(40, 60), overRed = at(160, 60);
  EXPECT_LE(luminance(overWhite), 0.062);
  EXPECT_GT(luminance(overWhite), 0.04) << "dimmed, not blacked out";
  EXPECT_LE(luminance(overRed), 0.062);
  EXPECT_NEAR(overWhite.red(), overWhite.blue(), 3) << "white stays grey";
  EXPECT_GT(overRed.red(), 3 * overRed.blue()) << "red stays red";
}

TEST(FrostedPanel, TakesThePointerFromHandlersBehindIt) {
  // The left half is open; the right half is under a panel. Behind both, the handlers a 3D view
  // uses to look around: drag to orbit, double tap to go home, wheel to zoom.
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      id: window
      width: 200; height: 120
      property int drags: 0
      property int doubleTaps: 0
      property int wheels: 0
      Item {
        anchors.fill: parent
        DragHandler { target: null; onActiveChanged: if (active) window.drags++ }
        TapHandler { onDoubleTapped: window.doubleTaps++ }
        WheelHandler { target: null; onWheel: window.wheels++ }
      }
      FrostedPanel { x: 100; width: 100; height: 120 }
    })",
                    QUrl("memory:/pointer.qml"));
  for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto gestures = [&](QPoint at) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, at + QPoint(4 * i, 2 * i));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 20));
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
    QTest::qWait(20);
    return std::vector<int>{root->property("drags").toInt(), root->property("doubleTaps").toInt(),
                            root->property("wheels").toInt()};
  };
  EXPECT_EQ(gestures(QPoint(20, 60)), (std::vector<int>{1, 1, 1})) << "open: the handlers see each gesture";
  EXPECT_EQ(gestures(QPoint(120, 60)), (std::vector<int>{1, 1, 1})) << "on the panel: none reaches them";
}

TEST(NimbrelDigitsText, EveryDigitTakesOneWidthWithTheBuiltTabularFace) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import NimbrelNextKit
    Item {
      property string family: NimbrelTheme.tabularFontFamily
      property var widths: [d1.implicitWidth, d8.implicitWidth, b1.implicitWidth, b8.implicitWidth,
                            p1.implicitWidth, p8.implicitWidth]
      NimbrelDigitsText { id: d1; text: "$111,111"; pixelSize: 12 }
      NimbrelDigitsText { id: d8; text: "$808,080"; pixelSize: 12 }
      NimbrelDigitsText { id: b1; text: "1111 m"; pixelSize: 12; weight: Font.Bold }
      NimbrelDigitsText { id: b8; text: "3840 m"; pixelSize: 12; weight: Font.Bold }
      Text { id: p1; text: "1111 m"; font.family: NimbrelTheme.fontFamily; font.pixelSize: 12; font.bold: true }
      Text { id: p8; text: "3840 m"; font.family: NimbrelTheme.fontFamily; font.pixelSize: 12; font.bold: true }
    })",
                    QUrl("memory:/digits.qml"));
  for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  EXPECT_EQ(root->property("family").toString(), "Inter Tabular");
  const QVariantList w = root->property("widths").toList();
  ASSERT_EQ(w.size(), 6);
  EXPECT_EQ(w[0].toDouble(), w[1].toDouble()) << "regular";
  EXPECT_EQ(w[2].toDouble(), w[3].toDouble()) << "bold";
  EXPECT_NE(w[4].toDouble(), w[5].toDouble()) << "Inter's own digits are proportional";
}

TEST(SymbolIcon, DrawsTheGlyphWithTheIconFont) {
  const QImage frame = render(R"(
    import QtQuick
    import NimbrelNextKit
    Window {
      width: 200; height: 120; color: "black"
      SymbolIcon { anchors.centerIn: parent; name: "pin.fill"; size: 64; color: "white" }
    })");
  ASSERT_FALSE(frame.isNull());
  int lit = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) lit += qGray(frame.pixel(x, y)) > 128;
  EXPECT_GT(lit, 200);  // a drawn glyph, not an empty box or nothing
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
