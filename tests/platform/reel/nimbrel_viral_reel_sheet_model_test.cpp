// The reel sheet's state without a window: one render at a time off the interface thread, its
// result applied on the interface thread with the confirmation cue once, failures shown and
// cleared by the next press, a cancel that leaves no file, and sharing through the file manager
// (on a private session bus) and the clipboard.
#include "platform/reel/nimbrel_viral_reel_sheet_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <filesystem>

#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/reel/show_in_file_manager.h"
#include "private_session_bus.h"

// Points at a local of main, which sets it before any test runs, so it stays valid for the whole
// run.
extern nimbrel::testing::PrivateSessionBus* gSessionBus;

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, a foley player with a memory sink and a model whose file-manager
// call only records the path in shown_.
class ReelSheetModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so pattern names the real folder only after the call
    // succeeds.
    std::string pattern = (fs::temp_directory_path() / "nimbrel-reel-sheet-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
    model_.setFoleyPlayer(&foley_);
    model_.setFileManager([this](const QString& file) { shown_.push_back(file); });
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Waits by running the event loop, without which a finished render's queued result would not be
  // applied. Returns false if the model is still exporting when the time is up.
  bool waitUntilIdle(int seconds = 120) {
    return QTest::qWaitFor([&] { return !model_.isExporting(); }, seconds * 1000);
  }
  // The cue's round-robin cursor serves as its play count, and a cue without a cursor counts as
  // zero.
  std::int64_t confirmCues() const {
    return foley_.roundRobinCursor(SoundFab3FoleyCue::uiGlassConfirm).value_or(0);
  }
  std::size_t filesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
  // Declared before model_, which is given its address, so the player is destroyed after the
  // model.
  NimbrelSoundFab3Foley foley_{FoleySink::memory()};
  NimbrelViralReelSheetModel model_;
  std::vector<QString> shown_;
};

TEST_F(ReelSheetModel, RenderRunsOffTheInterfaceThreadAndEndsInTheReceiptWithOneCue) {
  const fs::path out = folder_ / "reel.mp4";
  model_.setOutputURL(out);
  int captures = 0;
  QThread* captureThread = nullptr;
  model_.setCaptureSnapshot([&]() -> std::optional<QImage> {
    ++captures;
    captureThread = QThread::currentThread();
    return std::nullopt;  // the backdrop
  });
  std::vector<int> progress;
  // This connect has no receiver context, so the lambda runs in the emitting thread. The unguarded
  // vector relies on the model emitting on the interface thread.
  QObject::connect(&model_, &NimbrelViralReelSheetModel::framesDoneChanged,
                   [&] { progress.push_back(model_.framesDone()); });
  QSignalSpy finished(&model_, &NimbrelViralReelSheetModel::exportFinished);

  model_.exportNow();
  EXPECT_TRUE(model_.isExporting()) << "rendering starts at once and the call returns";
  model_.exportNow();  // a second press while rendering starts nothing
  // Still one capture: the second press is turned away before the snapshot callback is reached.
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(captureThread, QThread::currentThread()) << "the snapshot is taken on the interface thread";

  ASSERT_TRUE(waitUntilIdle());
  ASSERT_EQ(finished.count(), 1);
  ASSERT_TRUE(model_.hasReceipt());
  EXPECT_EQ(model_.errorText(), "");
  EXPECT_EQ(model_.receipt()->fileURL, out);
  // A line such as "1080x1920 · 60 fps HEVC · 412 KB (3.27s)" matches; size and seconds vary per
  // run, so only their form is fixed.
  EXPECT_TRUE(QRegularExpression("^1080x1920 \u00B7 60 fps HEVC \u00B7 \\d+ KB \\(\\d+\\.\\d\\ds\\)$")
                  .match(model_.receiptLine())
                  .hasMatch())
      << model_.receiptLine().toStdString();
  EXPECT_EQ(model_.filePath().toStdString(), out.string());
  EXPECT_EQ(confirmCues(), 1) << "the glass confirmation plays once";
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 90);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // Done is final for this presentation: no way back to rendering.
  model_.exportNow();
  // A press that starts a render sets isExporting before returning, so checking straight after the
  // call is enough.
  EXPECT_FALSE(model_.isExporting());
  EXPECT_EQ(captures, 1);

  // Sharing shows the file in the file manager and copies its URI.
  ASSERT_TRUE(model_.shareVideo());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].toStdString(), out.string());
  // FullyEncoded percent-encodes the path, so the clipboard holds a URI and not the plain path
  // given to the file manager.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QUrl::fromLocalFile(shown_[0]).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("file:///"));

  // A new presentation starts idle.
  model_.startFresh();
  EXPECT_FALSE(model_.hasReceipt());
  EXPECT_EQ(model_.receiptLine(), "");
  EXPECT_FALSE(model_.shareVideo());
}

TEST_F(ReelSheetModel, FailureShowsTheErrorWithoutReceiptAndTheNextPressClearsIt) {
  // The parent folder does not exist, so the exporter fails while opening its writer and no frame
  // is needed to reach the error.
  model_.setOutputURL(folder_ / "missing" / "reel.mp4");
  model_.exportNow();
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(model_.errorText(), "Could not initialize hardware video writer.");
  EXPECT_FALSE(model_.hasReceipt());
  EXPECT_EQ(confirmCues(), 0);

  // Created after the first failure, so it counts only the changes that the second press causes.
  QSignalSpy errorChanged(&model_, &NimbrelViralReelSheetModel::errorTextChanged);
  model_.exportNow();
  // The event loop has not run since the press, so the second failure cannot have been applied yet
  // and the empty text comes from the press itself.
  EXPECT_EQ(model_.errorText(), "") << "cleared by the press, before the render";
  EXPECT_GE(errorChanged.count(), 1);
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_EQ(model_.errorText(), "Could not initialize hardware video writer.");
}

TEST_F(ReelSheetModel, ResultOfARenderFromAnEarlierPresentationNoLongerLands) {
  model_.setOutputURL(folder_ / "missing" / "reel.mp4");
  model_.exportNow();
  model_.startFresh();  // before the failure, which waits in the event queue, is applied
  EXPECT_FALSE(model_.isExporting());
  // Runs the event loop long enough for the outdated failure to be delivered; the model has to
  // drop it instead of showing it in the new presentation.
  QTest::qWait(300);
  EXPECT_EQ(model_.errorText(), "");
  EXPECT_FALSE(model_.isExporting());
}

TEST_F(ReelSheetModel, CancelStopsTheRenderAndLeavesNoFile) {
  model_.setOutputURL(folder_ / "reel.mp4");
  model_.exportNow();
  // Three reported frames mean the render is under way when it is cancelled. The second condition
  // ends the wait early if the render stops by itself, instead of using up the full minute.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model_.framesDone() >= 3 || !model_.isExporting(); }, 60000));
  model_.cancelExport();
  // Cancelling is only a request: the model stays in this state until the worker's end is handled
  // by the event loop in waitUntilIdle.
  EXPECT_TRUE(model_.isCancelling());
  ASSERT_TRUE(waitUntilIdle());
  EXPECT_FALSE(model_.isCancelling());
  EXPECT_FALSE(model_.hasReceipt());
  // A cancel is not a failure, so no error text appears, and the frame count returns to zero.
  EXPECT_EQ(model_.errorText(), "");
  EXPECT_EQ(model_.framesDone(), 0);
  EXPECT_EQ(confirmCues(), 0);
  EXPECT_EQ(filesInFolder(), 0u) << "no partial file";
}

TEST_F(ReelSheetModel, DestroyingTheSheetStopsItsRenderAndRemovesThePartialFile) {
  {
    NimbrelViralReelSheetModel model;
    model.setFoleyPlayer(&foley_);
    model.setOutputURL(folder_ / "reel.mp4");
    model.exportNow();
    QTest::qWait(200);
  }
  // No event loop runs between the destructor and this check, so the destructor itself has to wait
  // until the worker has removed its file.
  EXPECT_EQ(filesInFolder(), 0u);
}

// A file manager that implements ShowItems, on the private bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public slots:
  // The slot's name and its parameter types, a string list and a string, form the exported D-Bus
  // method, so changing either stops calls from matching.
  void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Receives the URLs that QDesktopServices would otherwise open. The handler is found by slot name,
// so "open" has to stay a slot taking a QUrl.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

TEST(ShowInFileManager, AsksTheFileManagerOverDBusAndOpensTheFolderWhenNoneAnswers) {
  if (!gSessionBus || !gSessionBus->ok()) GTEST_SKIP() << "dbus-daemon is not available";
  OpenedUrls opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");  // no real handler is launched

  // A separate named connection makes the fake service its own peer on the bus, which can later
  // leave without closing the default session connection.
  QDBusConnection service =
      QDBusConnection::connectToBus(QString::fromStdString(gSessionBus->address()), "fm");
  ASSERT_TRUE(service.isConnected());
  FakeFileManager fileManager;
  ASSERT_TRUE(
      service.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
  // The name is claimed after the object is registered, so a caller that finds the name also finds
  // the object.
  ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

  showInFileManager("/tmp/reels/Nimbrel Reel.mp4");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
  EXPECT_EQ(fileManager.shown, QStringList{"file:///tmp/reels/Nimbrel%20Reel.mp4"});
  // Leaves time for a wrongly triggered folder fallback to show up before checking that none
  // happened.
  QTest::qWait(100);
  EXPECT_TRUE(opened.urls.isEmpty());

  // With the name released and the connection closed nobody answers ShowItems, which forces the
  // fallback: the containing folder is opened, not the file.
  service.unregisterService("org.freedesktop.FileManager1");
  QDBusConnection::disconnectFromBus("fm");
  showInFileManager("/tmp/reels/Nimbrel Reel.mp4");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 5000));
  EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile("/tmp/reels"));
  // The handler refers to the local opened, so it is removed before that object goes out of scope.
  QDesktopServices::unsetUrlHandler("file");
}

}  // namespace
}  // namespace nimbrel

#include "nimbrel_viral_reel_sheet_model_test.moc"
