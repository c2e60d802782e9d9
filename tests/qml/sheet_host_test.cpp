// The sheet host in a real window: it rises to its lowest allowed height, takes the keyboard
// while open, and closes by "Done", Escape, the backdrop or a drag far down, handing the focus
// back each time; a drag up moves it to the large height.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtPlugin>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

class SheetHost : public ::testing::Test {
 public:
  void SetUp() override {
    engine_.addImportPath("qrc:/");
    QQmlComponent component(&engine_);
    component.setData(R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#223344"
        property int gameKeys: 0
        property int doneCount: 0
        property bool spin: false
        // Keeps frames coming, so one is always being drawn when the sheet opens.
        Rectangle {
          width: 40; height: 40; color: "orange"
          RotationAnimation on rotation {
            running: spin; loops: Animation.Infinite; from: 0; to: 360; duration: 900
          }
        }
        Item {
          objectName: "game"
          anchors.fill: parent
          focus: true
          Keys.onPressed: (event) => { gameKeys += 1; event.accepted = true }
          NimbrelSheetHost {
            objectName: "host"
            title: "Test Sheet"
            onDone: doneCount += 1
            Text { objectName: "content"; text: "content"; color: "white" }
          }
        }
      })",
                      QUrl("memory:/sheet.qml"));
    for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
    root_.reset(component.create());
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    game_ = root_->findChild<QQuickItem*>("game");
    host_ = root_->findChild<QQuickItem*>("host");
    game_->forceActiveFocus();
  }

  QQuickItem* panel() const { return host_->findChild<QQuickItem*>("sheetPanel"); }
  bool isOpen() const { return host_->property("isOpen").toBool(); }
  void present() {
    QMetaObject::invokeMethod(host_, "present");
    settle();
  }
  // Waits for the slide to end: the panel at rest at its height on the window's bottom edge, or
  // the closed sheet hidden. Frames come slowly on a busy machine, so no fixed wait is enough.
  void settle() {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      if (!isOpen()) return !host_->isVisible();
      const qreal resting = panel()->property("restingHeight").toReal();
      return std::abs(panel()->height() - resting) < 0.5 &&
             std::abs(panel()->y() + panel()->height() - host_->height()) < 0.5;
    }));
  }
  int gameKeys() const { return root_->property("gameKeys").toInt(); }
  QPoint centreOf(const char* name) const {
    auto* item = host_->findChild<QQuickItem*>(name);
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  void dragHandle(int dy) {
    const QPoint from = centreOf("sheetHandle") + QPoint(40, 8);
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
      QTest::mouseMove(window_, from + QPoint(0, dy * i / 10));
      QTest::qWait(10);
    }
    QTest::mouseRelease(window_, Qt::LeftButton, {}, from + QPoint(0, dy));
    settle();
  }

  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  QQuickItem* game_ = nullptr;
  QQuickItem* host_ = nullptr;
};

TEST_F(SheetHost, RisesToMediumAndSwallowsKeysWhileOpen) {
  EXPECT_FALSE(host_->isVisible());
  QTest::keyClick(window_, Qt::Key_Space);
  EXPECT_EQ(gameKeys(), 1);

  // Before any frame has gone by, the panel already stands one slide step into the window, so
  // the very next frame shows it, however slow frames are.
  QMetaObject::invokeMethod(host_, "present");
  EXPECT_LT(panel()->y(), 680 - 30);
  EXPECT_GT(panel()->y(), 680 - 340 / 2);
  settle();
  ASSERT_TRUE(isOpen());
  EXPECT_NEAR(panel()->height(), 340, 1);
  EXPECT_NEAR(panel()->y() + panel()->height(), 680, 1) << "the panel rests on the window's bottom edge";
  QTest::keyClick(window_, Qt::Key_Space);
  QTest::keyClick(window_, Qt::Key_1);
  EXPECT_EQ(gameKeys(), 1) << "the game hears no key while a sheet is open";
}

TEST_F(SheetHost, EveryWayOfClosingDismissesOnceAndReturnsTheFocus) {
  struct Case {
    const char* name;
    std::function<void(SheetHost&)> close;
    int doneCount;
  };
  const Case cases[] = {
      {"Done",
       [](SheetHost& t) { QTest::mouseClick(t.window_, Qt::LeftButton, {}, t.centreOf("sheetDoneButton")); },
       1},
      {"Escape", [](SheetHost& t) { QTest::keyClick(t.window_, Qt::Key_Escape); }, 0},
      {"backdrop", [](SheetHost& t) { QTest::mouseClick(t.window_, Qt::LeftButton, {}, QPoint(480, 60)); },
       0},
      {"drag down", [](SheetHost& t) { t.dragHandle(260); }, 0},
  };
  int doneSoFar = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    present();
    QSignalSpy dismissed(host_, SIGNAL(dismissed()));
    c.close(*this);
    settle();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(dismissed.count(), 1);
    doneSoFar += c.doneCount;
    EXPECT_EQ(root_->property("doneCount").toInt(), doneSoFar);
    EXPECT_FALSE(host_->isVisible()) << "hidden once it has slid away";
    EXPECT_TRUE(game_->hasActiveFocus());
    const int before = gameKeys();
    QTest::keyClick(window_, Qt::Key_Space);
    EXPECT_EQ(gameKeys(), before + 1);
  }
}

TEST_F(SheetHost, DragsBetweenMediumAndLarge) {
  present();
  dragHandle(-220);
  EXPECT_EQ(host_->property("detent").toString(), "large");
  EXPECT_NEAR(panel()->height(), 612, 1);
  dragHandle(150);
  EXPECT_EQ(host_->property("detent").toString(), "medium");
  EXPECT_TRUE(isOpen());
  dragHandle(40);
  EXPECT_EQ(host_->property("detent").toString(), "medium") << "a short drag springs back";
  EXPECT_TRUE(isOpen());
}

TEST_F(SheetHost, DoneMovesToTheLeadingEdgeAndStillCloses) {
  EXPECT_GT(centreOf("sheetDoneButton").x(), 480) << "trailing by default";
  host_->setProperty("doneAtLeadingEdge", true);
  present();
  const QPoint done = centreOf("sheetDoneButton");
  EXPECT_LT(done.x(), 480 - 360 + 80) << "at the panel's left edge";
  QTest::mouseClick(window_, Qt::LeftButton, {}, done);
  QTest::qWait(400);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(root_->property("doneCount").toInt(), 1);
}

TEST_F(SheetHost, LargeOnlySheetOpensLarge) {
  host_->setProperty("detents", QStringList{"large"});
  present();
  EXPECT_NEAR(panel()->height(), 612, 1);
  dragHandle(-100);
  EXPECT_NEAR(panel()->height(), 612, 1);
}

// A sheet with a lot to draw shows its panel in the first frame after present() and its content
// from a later frame on, even when a frame was already being drawn as it opened.
TEST_F(SheetHost, ContentJoinsAfterTheFirstFrameWithThePanel) {
  host_->setProperty("contentAfterFirstFrame", true);
  root_->setProperty("spin", true);
  QTest::qWait(200);
  auto* content = host_->findChild<QQuickItem*>("content");
  struct Frame {
    bool panel, content;
  };
  std::vector<Frame> frames;  // as synchronised: the GUI thread waits meanwhile
  std::atomic<bool> recording{false};
  auto sync = QObject::connect(
      window_, &QQuickWindow::beforeSynchronizing, window_,
      [&] {
        if (recording) frames.push_back({panel()->isVisible() && panel()->y() < 679, content->isVisible()});
      },
      Qt::DirectConnection);
  for (int opening = 0; opening < 3; ++opening) {
    SCOPED_TRACE(opening);
    recording = true;
    QMetaObject::invokeMethod(host_, "present");
    settle();
    recording = false;
    const auto first = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.panel; });
    ASSERT_NE(first, frames.end());
    EXPECT_FALSE(first->content) << "the first frame with the panel shows its header only";
    EXPECT_TRUE(frames.back().content);
    frames.clear();
    QMetaObject::invokeMethod(host_, "dismiss");
    settle();
    QTest::qWait(400);  // the closing slide ends: the content goes until the next opening
    EXPECT_FALSE(host_->property("contentShown").toBool());
  }
  QObject::disconnect(sync);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
