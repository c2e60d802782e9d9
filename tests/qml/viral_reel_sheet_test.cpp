// The reel sheet in a real 960 x 680 window, over a real export: a double press starts one
// render, which shows its spinner and progress and ends in the receipt card; a failing render
// shows the error in red and no receipt; Cancel returns to idle without a file. With
// NIMBREL_SCREENSHOT_DIR set, each state is saved there as a PNG.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtPlugin>
#include <filesystem>
#include <memory>

#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/reel/nimbrel_viral_reel_sheet_model.h"

// Runs the sheet against the real export model and checks both sides: what the model reports and
// what the items show. The fixture replaces the model's outer hooks with recorders, for the file
// manager and the scene snapshot, and gives each test an empty folder of its own. A test first
// sets the output path, then presses buttons by objectName at their place on screen, and waits for
// the model to stop exporting before it reads the outcome. Waits end on a state where possible,
// since render time depends on the machine.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

class ReelSheetWindow : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp() replaces the X characters in this string, so folder_ is set from it only
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "nimbrel-reel-window-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
    model_.setFoleyPlayer(&foley_);
    // Records the path rather than opening a file manager, so a test can check which file was
    // handed over.
    model_.setFileManager([this](const QString& file) { shown_.push_back(file); });
    // Counts the requests for a snapshot, which lets tests tell how many renders were started. It
    // supplies no image, so the renders here go ahead without one.
    model_.setCaptureSnapshot([this]() -> std::optional<QImage> {
      ++captures_;
      return std::nullopt;
    });

    engine_.addImportPath("qrc:/");
    QQmlComponent component(&engine_);
    component.setData(R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#223344"
        Item {
          anchors.fill: parent
          NimbrelViralReelSheet { objectName: "sheet"; appName: "Tidewatch" }
        }
      })",
                      QUrl("memory:/reel_sheet.qml"));
    // Gives the component up to about two seconds, 100 waits of 20 ms, to finish loading; create()
    // needs it ready.
    for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
    root_.reset(component.create());
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    sheet_ = root_->findChild<QQuickItem*>("sheet");
    ASSERT_TRUE(sheet_);
    // Set before present(), so the sheet already has its model when it opens.
    sheet_->setProperty("model", QVariant::fromValue<QObject*>(&model_));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    QMetaObject::invokeMethod(sheet_, "present");
    QTest::qWait(400);  // the rise animation
  }
  void TearDown() override {
    // The window goes first, while the model it is bound to still exists; the folder is removed
    // after that.
    root_.reset();
    fs::remove_all(folder_);
  }

  QQuickItem* item(const char* name) const { return sheet_->findChild<QQuickItem*>(name); }
  QString text(const char* name) const { return item(name)->property("text").toString(); }
  bool shown(const char* name) const { return item(name)->isVisible(); }
  // Worked out afresh at each call, because the sheet moves and changes height. During a slide the
  // point would already be out of date when the click arrives.
  QPoint centreOf(const char* name) const {
    QQuickItem* i = item(name);
    return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  }
  void click(const char* name) { QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(name)); }
  // True at once if nothing is being exported, false if the render is still going after two
  // minutes. It says nothing about success, so callers check the receipt or the error themselves.
  bool waitUntilIdle() {
    return QTest::qWaitFor([&] { return !model_.isExporting(); }, 120000);
  }
  // Waits briefly so that the latest state is drawn, then grabs the window. The image is returned
  // whether or not it is also saved, so a test can inspect its pixels.
  QImage screenshot(const char* state) {
    QTest::qWait(150);
    const QImage image = window_->grabWindow();
    if (const char* dir = std::getenv("NIMBREL_SCREENSHOT_DIR")) {
      image.save(QString("%1/reel_sheet_%2.png").arg(dir, state));
    }
    return image;
  }

  fs::path folder_;
  // Declared before model_, which is given a pointer to it, so it is destroyed after the model.
  NimbrelSoundFab3Foley foley_{FoleySink::memory()};
  // Declared before engine_ and root_ and so destroyed after them: the QML side never outlives the
  // model it points to.
  NimbrelViralReelSheetModel model_;
  std::vector<QString> shown_;
  int captures_ = 0;
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  QQuickItem* sheet_ = nullptr;
};

TEST_F(ReelSheetWindow, DoublePressRendersOnceAndEndsInTheReceiptCard) {
  model_.setOutputURL(folder_ / "reel.mp4");
  EXPECT_EQ(sheet_->property("title").toString(), "Tidewatch");
  EXPECT_TRUE(shown("reelRenderButton"));
  EXPECT_EQ(text("reelRenderLabel"), "Render 9:16 Reel Now");
  EXPECT_FALSE(shown("reelSpinner"));
  EXPECT_FALSE(shown("reelCard"));
  screenshot("idle");

  click("reelRenderButton");
  click("reelRenderButton");
  // Each started render asks for one snapshot, so a count of 2 would mean that both presses got
  // through.
  EXPECT_EQ(captures_, 1) << "the second press finds the button disabled";
  EXPECT_TRUE(model_.isExporting());
  EXPECT_FALSE(item("reelRenderButton")->isEnabled());
  EXPECT_EQ(text("reelRenderLabel"), "Rendering 60 fps HEVC...");
  EXPECT_TRUE(shown("reelSpinner"));
  EXPECT_TRUE(shown("reelProgress"));

  // Also ends when the export does, so a fast machine that finishes between two polls does not run
  // into the timeout. The progress checks below are skipped in that case.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model_.framesDone() >= 30 || !model_.isExporting(); }, 120000));
  if (model_.isExporting()) {
    // The filled share of the bar: 0.5 when the fill is half as wide as its track. At least 30
    // frames are done here, so it has to have left the start.
    const double fill = item("reelProgressFill")->width() / item("reelProgressBar")->width();
    EXPECT_GT(fill, 0.2);
    EXPECT_LT(fill, 1.0);
    screenshot("rendering");
  }

  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(captures_, 1);
  EXPECT_FALSE(shown("reelRenderButton"));
  ASSERT_TRUE(shown("reelCard"));
  EXPECT_EQ(text("reelClipReady"), "CLIP READY");
  EXPECT_EQ(text("reelReceiptLine"), model_.receiptLine());
  // The line above only shows that sheet and model agree; this fixes the wording itself. For
  // example, "1080x1920 · 60 fps HEVC · 512 KB (2.50s)" matches, while "(2.5s)" does not.
  EXPECT_TRUE(QRegularExpression("^1080x1920 \u00B7 60 fps HEVC \u00B7 \\d+ KB \\(\\d+\\.\\d\\ds\\)$")
                  .match(text("reelReceiptLine"))
                  .hasMatch());
  EXPECT_FALSE(shown("reelErrorText"));
  // A cursor without a value counts as 0, so a confirm sound that was never played fails the check
  // just as a wrong count does.
  EXPECT_EQ(foley_.roundRobinCursor(SoundFab3FoleyCue::uiGlassConfirm).value_or(0), 1);
  QTest::qWait(300);  // the rise to the large height
  EXPECT_EQ(sheet_->property("detent").toString(), "large") << "the card does not fit the medium height";
  QQuickItem* note = item("reelCopiedNote");
  // The note's bottom edge is converted to window coordinates, as its own y is relative to its
  // parent.
  EXPECT_LE(note->mapToScene(QPointF(0, note->height())).y(), window_->height())
      << "the whole card is in view";
  screenshot("done");

  click("reelShareButton");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].toStdString(), (folder_ / "reel.mp4").string());
  // The clipboard gets a file URL, not the plain path; fully encoded, a space in the folder name
  // would read %20.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QUrl::fromLocalFile(shown_[0]).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(shown("reelCopiedNote"));
  screenshot("shared");
}

TEST_F(ReelSheetWindow, FailingRenderShowsTheErrorInRedAndNoReceipt) {
  // The parent folder is never created, so the writer cannot open its file and the render fails.
  model_.setOutputURL(folder_ / "no such folder" / "reel.mp4");
  click("reelRenderButton");
  ASSERT_TRUE(waitUntilIdle());
  QTest::qWait(100);
  ASSERT_TRUE(shown("reelErrorText"));
  EXPECT_EQ(text("reelErrorText"), "Could not initialize hardware video writer.");
  EXPECT_FALSE(shown("reelCard"));
  EXPECT_TRUE(shown("reelRenderButton"));
  EXPECT_TRUE(item("reelRenderButton")->isEnabled()) << "the button comes back for another try";
  EXPECT_EQ(text("reelRenderLabel"), "Render 9:16 Reel Now");

  // The error's glyphs are drawn in red.
  const QImage image = screenshot("failed");
  QQuickItem* error = item("reelErrorText");
  const QRect box = error->mapRectToScene(QRectF(0, 0, error->width(), error->height())).toAlignedRect();
  int red = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      // Scales window units to image pixels: in an image 1920 wide for the 960 wide window, x =
      // 100 reads column 200.
      const QColor c =
          image.pixelColor(x * image.width() / window_->width(), y * image.height() / window_->height());
      // Strong red with little green and blue. White text fails on green and blue, and dark
      // background fails on red.
      if (c.red() > 170 && c.green() < 120 && c.blue() < 120) ++red;
    }
  }
  EXPECT_GT(red, 40);

  // The keyboard presses the button too; the new try clears the old error before it fails again.
  item("reelRenderButton")->forceActiveFocus();
  QTest::keyClick(window_, Qt::Key_Space);
  // The click made the first request and the space key the second, which shows that the key really
  // started another render.
  EXPECT_EQ(captures_, 2);
  // The failure comes back through the event loop, so the cleared error may already be back.
  if (model_.isExporting()) {
    EXPECT_EQ(model_.errorText(), "");
  }
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(model_.errorText(), "Could not initialize hardware video writer.");
  // A failed retry must not leave a receipt behind either.
  EXPECT_FALSE(model_.hasReceipt());
}

TEST_F(ReelSheetWindow, CancelReturnsToIdleWithoutAFile) {
  model_.setOutputURL(folder_ / "reel.mp4");
  click("reelRenderButton");
  // Two finished frames show that the render is truly under way, so Cancel interrupts real work.
  // If the export has already ended, the wait returns as well, and the check for the Cancel button
  // decides.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model_.framesDone() >= 2 || !model_.isExporting(); }, 60000));
  ASSERT_TRUE(shown("reelCancelButton"));
  click("reelCancelButton");
  ASSERT_TRUE(waitUntilIdle());
  QTest::qWait(100);
  EXPECT_FALSE(shown("reelProgress"));
  EXPECT_FALSE(shown("reelErrorText"));
  EXPECT_FALSE(shown("reelCard"));
  EXPECT_TRUE(item("reelRenderButton")->isEnabled());
  // SetUp() made this folder empty for the test, so a partly written reel or a leftover temporary
  // file in it would be noticed here.
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
  // Created before the tests run, as windows, the clipboard and the event loop behind the waits
  // all need it.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
