// The control pill in a real 960 x 680 window over a focused stand-in for the game: one visit on
// screen, the five buttons in order with their symbols and spoken names, each one's cue played
// before its sheet is presented at its allowed heights, the voice and import results handed on
// once and confirmed by a toast that follows the clock, the blueprint asked for only when the
// share sheet opens, and the reel drawn from the snapshot function handed to the pill.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QTest>
#include <QtPlugin>
#include <vector>

#include "control_pill_support.h"
#include "core/blueprint/blueprint_fixtures.h"
#include "core/blueprint/blueprint_json_reader.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "key_file_saves.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/storage/store_locations.h"
#include "scratch_home.h"

// The fixture shows one pill in a QML window whose root properties log what reaches the host:
// keys, requests for a blueprint, imports and voice commands. ControlPillDriver finds and clicks
// the pill's items, and tests wait for a sheet to come to rest before they touch it or read
// results. The pill's model is given the fixture's own foley player and clock, so cues can be
// counted and toast times set by hand. Cue and key counts only grow, so they are compared with
// values read just before the action. The moc include at the end is needed because two Q_OBJECT
// classes are defined in this source file.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

// Reads the cue counts at the moment a pill flag changes.
class FlagWatcher : public QObject {
  Q_OBJECT

 public:
  // Keeps a reference, so the foley player must outlive the watcher. A watcher made inside a loop
  // pass loses its connection when it is destroyed there, and the next pass starts clean.
  FlagWatcher(NimbrelSoundFab3Foley& foley, SoundFab3FoleyCue cue) : foley_(foley), cue_(cue) {}
  // One entry for each change of the flag, so the size also shows whether the flag changed more
  // than once.
  std::vector<std::int64_t> cuesAtChange;

 public slots:
  // Runs inside the change signal, before the code that set the flag goes on, so it sees the cues
  // exactly as they stood then. A cue with no cursor counts as 0.
  void changed() { cuesAtChange.push_back(foley_.roundRobinCursor(cue_).value_or(0)); }

 private:
  NimbrelSoundFab3Foley& foley_;
  SoundFab3FoleyCue cue_;
};

// A snapshot of the "3D view" for the reel, handed to QML as an image.
class SnapshotSource : public QObject {
  Q_OBJECT

 public:
  int calls = 0;
  // Q_INVOKABLE lets the QML arrow function call this by name. The image is filled because a new
  // QImage has undefined pixels.
  Q_INVOKABLE QImage snapshot() {
    ++calls;
    QImage image(64, 36, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
  }
};

// root_ is declared after engine_, so the QML objects go before their engine. The driver holds
// plain pointers into root_'s tree and is filled only once the window exists.
class ControlPill : public ::testing::Test {
 protected:
  void SetUp() override {
    // captureSnapshot is a binding on the root's snapshots property: setting an object there gives
    // the pill a function, and setting null takes it away again. The lists are replaced through
    // concat, which adds one entry for each call from the pill.
    root_ = showWindow(engine_, R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#2B3A4A"
        property int gameKeys: 0
        property int blueprintsMade: 0
        property string blueprintJson: ""
        property var imported: []
        property var commands: []
        property var snapshots: null
        Item {
          objectName: "game"
          anchors.fill: parent
          focus: true
          Keys.onPressed: (event) => { gameKeys += 1; event.accepted = true }
          NimbrelNextControlPill {
            objectName: "pill"
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 70
            appID: "com.nimbrel.tidewatch"
            domain: "cragline"
            accent: NimbrelTheme.cyan
            makeBlueprint: () => { blueprintsMade += 1; return blueprintJson }
            onImportBlueprint: (json) => { imported = imported.concat([json]) }
            onVoiceCommand: (resolution) => { commands = commands.concat([resolution]) }
            captureSnapshot: snapshots ? () => snapshots.snapshot() : null
          }
        }
      })");
    ASSERT_TRUE(root_);
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    // Set after the window exists, because makeBlueprint reads the property only when it is
    // called.
    root_->setProperty("blueprintJson", QString::fromStdString(*writeBlueprintJson(storeBlueprint())));
    driver_.emplace(window_, findItem(window_->contentItem(), "pill"));
    // Stops here if the pill or its model was not found, since the lines below use both without
    // checking.
    ASSERT_TRUE(driver_->pill && driver_->model());
    driver_->model()->setFoleyPlayer(&foley_);
    // The lambda reads clock_ afresh on each call, so adding to clock_ in a test moves the pill's
    // time forward without waiting.
    driver_->model()->setClock([this] { return clock_; });
    findItem(window_->contentItem(), "game")->forceActiveFocus();
  }

  int gameKeys() const { return root_->property("gameKeys").toInt(); }
  // A running total for one cue since the fixture was made, with 0 for a cue that has no cursor.
  std::int64_t cues(SoundFab3FoleyCue cue) const { return foley_.roundRobinCursor(cue).value_or(0); }

  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  std::optional<ControlPillDriver> driver_;
  NimbrelSoundFab3Foley foley_{FoleySink::memory()};
  double clock_ = 100.0;
};

TEST_F(ControlPill, ShowsFiveGlassButtonsInOrderWithTheirSymbolsAndSpokenNames) {
  // The order matters: the loop below checks that each button lies further right than the one
  // before, and starts from -1 so that the first one passes too.
  const std::vector<std::pair<QString, QString>> expected = {
      {"mic.fill", "Hands-Free Offline Voice"},
      {"film.stack.fill", "Export 9:16 Viral Reel"},
      {"square.and.arrow.up", "Share 3D Blueprint or Live Room"},
      {"door.left.hand.open", "Living Ecosystem Portals & Daily Contracts"},
      {"sparkles.rectangle.stack", "Nimbrel Studio Pass"},
  };
  qreal previousX = -1;
  for (const auto& [symbol, label] : expected) {
    SCOPED_TRACE(symbol.toStdString());
    QQuickItem* button = driver_->button(symbol);
    ASSERT_TRUE(button);
    EXPECT_GT(sceneRect(button).x(), previousX);
    previousX = sceneRect(button).x();
    EXPECT_EQ(button->size(), QSizeF(27, 27));
    // Reads the name and role that a screen reader would get, which are separate from the drawn
    // symbol.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), label);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    QQuickItem* glyph = findItem(button, "controlPillSymbol");
    EXPECT_EQ(glyph->property("name").toString(), symbol);
    EXPECT_EQ(glyph->property("color").value<QColor>(), QColor("#64D2FF"));
  }
  // The capsule: 5 buttons of 27 with 4 gaps of 5, padded 6 left and right and 5 above and below,
  // ending at the trailing edge where the pill was placed.
  QQuickItem* capsule = findItem(driver_->pill, "controlPillCapsule");
  // 135 + 20 + 12 gives a width of 167, and 27 + 10 a height of 37.
  EXPECT_EQ(capsule->size(), QSizeF(5 * 27 + 4 * 5 + 2 * 6, 27 + 2 * 5));
  // The right edge is at 946, and a capsule 167 wide therefore starts at 779.
  EXPECT_DOUBLE_EQ(sceneRect(capsule).right(), 960 - 14);
  EXPECT_FALSE(driver_->toastShown());
}

TEST_F(ControlPill, EachButtonPlaysItsCueBeforeItsSheetOpensAtItsHeightsAndEscapeGivesTheKeysBack) {
  // One row for each button: the cue it should play, the pill property it sets, the sheet it
  // opens, and the heights and title that sheet should have.
  struct Row {
    QString symbol;
    SoundFab3FoleyCue cue;
    const char* flag;
    QString sheet;
    QStringList detents;
    QString title;
  };
  const std::vector<Row> rows = {
      {"mic.fill",
       SoundFab3FoleyCue::uiGlassConfirm,
       "showVoiceSheet",
       "pillVoiceSheet",
       {"medium", "large"},
       "Hands-Free Voice"},
      {"film.stack.fill",
       SoundFab3FoleyCue::uiGlassConfirm,
       "showViralReelSheet",
       "pillReelSheet",
       {"medium", "large"},
       "Tidewatch 3D"},
      {"square.and.arrow.up",
       SoundFab3FoleyCue::uiGlassConfirm,
       "showShareSheet",
       "pillShareSheet",
       {"medium", "large"},
       "3D Blueprint Share"},
      {"door.left.hand.open",
       SoundFab3FoleyCue::softCloseLatch,
       "showEcosystemSheet",
       "pillEcosystemSheet",
       {"large"},
       "Nimbrel Ecosystem"},
      {"sparkles.rectangle.stack",
       SoundFab3FoleyCue::uiGlassConfirm,
       "showStudioPassSheet",
       "pillStudioPassSheet",
       {"large"},
       "Studio Pass"},
  };
  QQuickItem* game = findItem(window_->contentItem(), "game");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flag);
    const std::int64_t before = cues(row.cue);
    // The other of the two cues is watched as well, so a button that plays the wrong one, or both,
    // fails.
    const std::int64_t otherBefore =
        cues(row.cue == SoundFab3FoleyCue::uiGlassConfirm ? SoundFab3FoleyCue::softCloseLatch
                                                          : SoundFab3FoleyCue::uiGlassConfirm);
    FlagWatcher watcher(foley_, row.cue);
    const QMetaObject* meta = driver_->pill->metaObject();
    // The flags are looked up by name at run time, so the notify signal is taken from the
    // meta-property and connected through meta-methods instead of member pointers.
    const QMetaProperty flag = meta->property(meta->indexOfProperty(row.flag));
    ASSERT_TRUE(
        QObject::connect(driver_->pill, flag.notifySignal(), &watcher,
                         watcher.metaObject()->method(watcher.metaObject()->indexOfSlot("changed()"))));

    ASSERT_TRUE(driver_->click(row.symbol));
    QQuickItem* sheet = driver_->sheet(row.sheet);
    ASSERT_TRUE(waitUntilSheetRests(sheet, true));
    EXPECT_TRUE(driver_->pill->property(row.flag).toBool());
    // Checked before Escape is pressed, because closing changes the flag again and would add a
    // second entry.
    ASSERT_EQ(watcher.cuesAtChange.size(), 1u);
    // With 3 cues before the click, the watcher must have recorded 4. A cue played after the flag
    // was set would leave 3 here, although the final count would be the same.
    EXPECT_EQ(watcher.cuesAtChange[0], before + 1) << "the cue plays before the flag is set";
    EXPECT_EQ(cues(row.cue), before + 1);
    EXPECT_EQ(cues(row.cue == SoundFab3FoleyCue::uiGlassConfirm ? SoundFab3FoleyCue::softCloseLatch
                                                                : SoundFab3FoleyCue::uiGlassConfirm),
              otherBefore);
    // The allowed heights belong to the item that hosts the panel, one level above it.
    QQuickItem* host = findItem(sheet, "sheetPanel")->parentItem();
    EXPECT_EQ(host->property("detents").toStringList(), row.detents);
    EXPECT_EQ(textOf(findItem(sheet, "sheetTitle")), row.title);

    // Taken anew for every row, because the key that reaches the game at the end of each pass adds
    // one.
    const int keys = gameKeys();
    QTest::keyClick(window_, Qt::Key_1);
    EXPECT_EQ(gameKeys(), keys) << "an open sheet keeps the keys";
    QTest::keyClick(window_, Qt::Key_Escape);
    // Focus is checked only after the sheet has come to rest closed.
    ASSERT_TRUE(waitUntilSheetRests(sheet, false));
    EXPECT_FALSE(driver_->pill->property(row.flag).toBool());
    EXPECT_TRUE(game->hasActiveFocus());
    QTest::keyClick(window_, Qt::Key_1);
    EXPECT_EQ(gameKeys(), keys + 1) << "the keys reach the game again";
  }
}

TEST_F(ControlPill, RecordsOneVisitOnScreenAndOneMoreEachTimeTheStudioPassIsBuilt) {
  // A second pill in a window of its own: its visit is watched from before it exists.
  KeyFileSaves saves(sharedStoreDirectory(), NimbrelPortfolioGraph::kStorageKey);
  ASSERT_TRUE(saves.watching());
  QQmlEngine engine;
  auto second = showWindow(engine, R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680
        NimbrelNextControlPill { objectName: "pill"; appID: "com.nimbrel.tidewatch"; domain: "cragline" }
      })");
  ASSERT_TRUE(second);
  auto* window = qobject_cast<QQuickWindow*>(second.get());
  // Gives a late or repeated save time to show up, so that the count of one means exactly one.
  QTest::qWait(100);
  EXPECT_EQ(saves.take(), 1);
  EXPECT_TRUE(NimbrelPortfolioGraph::shared().currentProfile().visitedApps.contains("com.nimbrel.tidewatch"));

  ControlPillDriver driver(window, findItem(window->contentItem(), "pill"));
  // Two openings show that the visit belongs to every opening of the Studio Pass and not just to
  // the first.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(driver.openAndWait("sparkles.rectangle.stack", "pillStudioPassSheet"));
    // Each take() is expected to cover only the saves since the one before, so the result is 1
    // again and not a growing total.
    EXPECT_EQ(saves.take(), 1);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntilSheetRests(driver.sheet("pillStudioPassSheet"), false));
  }
  // The other sheets record no visit.
  ASSERT_TRUE(driver.openAndWait("door.left.hand.open", "pillEcosystemSheet"));
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntilSheetRests(driver.sheet("pillEcosystemSheet"), false));
  // The same pause as above, here so that an unwanted save would have time to appear before zero
  // is checked.
  QTest::qWait(100);
  EXPECT_EQ(saves.take(), 0);
}

TEST_F(ControlPill, AQuickCommandReachesTheHostOnceWithItsReplyAsAToastThatTheClockClears) {
  ASSERT_TRUE(driver_->openAndWait("mic.fill", "pillVoiceSheet"));
  auto* director = driver_->pill->property("voiceDirector").value<QObject*>();
  ASSERT_TRUE(director) << "made on first use";
  // Read after the sheet has opened, because opening it plays this same cue; the one extra cue
  // below then belongs to the result.
  const std::int64_t confirms = cues(SoundFab3FoleyCue::uiGlassConfirm);
  QQuickItem* sheet = driver_->sheet("pillVoiceSheet");
  // Choosing a quick command also closes the sheet, so no Escape is sent here.
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(findItem(sheet, "voiceChip:Drop piton anchor")));
  ASSERT_TRUE(waitUntilSheetRests(sheet, false));

  const QVariantList commands = root_->property("commands").toList();
  ASSERT_EQ(commands.size(), 1);
  const QVariantMap command = commands[0].toMap();
  EXPECT_EQ(command["actionID"].toString(), "place_piton");
  EXPECT_EQ(cues(SoundFab3FoleyCue::uiGlassConfirm), confirms + 1) << "the result's confirmation";
  EXPECT_TRUE(driver_->toastShown());
  EXPECT_EQ(driver_->toastText(), command["spokenReply"].toString());
  // Rules out a match between two empty texts in the line above.
  EXPECT_FALSE(driver_->toastText().isEmpty());

  // The toast stays until 3.4 s after it was set by the pill's clock, then fades away.
  clock_ += 3.39;
  // The clock starts at 100, so the toast is set at 100 and this call sees 103.39, just short of
  // the 3.4 s limit.
  driver_->model()->expireToasts();
  EXPECT_TRUE(driver_->toastShown());
  EXPECT_TRUE(driver_->toastVisible());
  // Now the clock reads 103.4, and the toast must go when the limit is reached, not only after it.
  clock_ += 0.01;
  driver_->model()->expireToasts();
  EXPECT_FALSE(driver_->toastShown());
  // The model drops the toast at once, but the fade is drawn in real time, so this wait does not
  // depend on the test's clock.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !driver_->toastVisible(); }, 2000));

  // The director survives: the next opening shows the latest phrase.
  ASSERT_TRUE(driver_->openAndWait("mic.fill", "pillVoiceSheet"));
  // The same pointer shows that the pill kept its director; a new one would have no phrase to
  // show.
  EXPECT_EQ(driver_->pill->property("voiceDirector").value<QObject*>(), director);
  EXPECT_EQ(textOf(findItem(sheet, "voiceTranscriptText")), "You said: \"Drop piton anchor\"");
}

TEST_F(ControlPill, TheBlueprintIsMadeOnlyWhenTheShareSheetOpensAndAnImportIsConfirmed) {
  EXPECT_EQ(root_->property("blueprintsMade").toInt(), 0);
  // Opens a different sheet first, to show that opening just any sheet does not ask the host for a
  // blueprint.
  ASSERT_TRUE(driver_->openAndWait("mic.fill", "pillVoiceSheet"));
  QTest::keyClick(window_, Qt::Key_Escape);
  ASSERT_TRUE(waitUntilSheetRests(driver_->sheet("pillVoiceSheet"), false));
  EXPECT_EQ(root_->property("blueprintsMade").toInt(), 0);

  ASSERT_TRUE(driver_->openAndWait("square.and.arrow.up", "pillShareSheet"));
  // Exactly one request for one opening; a binding that was evaluated again would raise the count.
  EXPECT_EQ(root_->property("blueprintsMade").toInt(), 1);
  QQuickItem* sheet = driver_->sheet("pillShareSheet");
  EXPECT_EQ(textOf(findItem(sheet, "blueprintTitle")), "Alpine Pitch 3840m · 3 Pitons");

  Nimbrel3DBlueprint theirs = blueprintWithNodes(3);
  theirs.title = "Friend's Overhang";
  const int keys = gameKeys();
  // Taken after the share sheet's own opening cue, so the increase of one below is the import's
  // confirmation.
  const std::int64_t confirms = cues(SoundFab3FoleyCue::uiGlassConfirm);
  // Typed key by key and not pasted, so each character of the code gets its chance to reach the
  // game.
  driver_->typeIntoImportField(QString::fromStdString(NimbrelUGCShareCodec::encode(theirs).shareCode));
  EXPECT_EQ(gameKeys(), keys) << "typing a code reaches no game key";
  QTest::keyClick(window_, Qt::Key_Return);
  ASSERT_TRUE(waitUntilSheetRests(sheet, false));

  const QVariantList imported = root_->property("imported").toList();
  ASSERT_EQ(imported.size(), 1);
  // Compares the blueprints themselves and not their JSON text.
  EXPECT_EQ(readBlueprintJson(imported[0].toString().toStdString()), theirs);
  EXPECT_EQ(cues(SoundFab3FoleyCue::uiGlassConfirm), confirms + 1);
  EXPECT_EQ(driver_->toastText(), "Loaded 3D Blueprint: Friend's Overhang");
  // The import closes the sheet through its flag as well, so the next click finds the pill ready
  // to open it again.
  EXPECT_FALSE(driver_->pill->property("showShareSheet").toBool());
}

TEST_F(ControlPill, TheReelRendersFromTheSnapshotFunctionGivenToThePill) {
  // A local object that QML holds only by pointer; the property is set back to null below, before
  // the object goes out of scope.
  SnapshotSource source;
  // The type is given as QObject* so that the QML property receives an object it can call methods
  // on.
  root_->setProperty("snapshots", QVariant::fromValue<QObject*>(&source));
  ASSERT_TRUE(driver_->openAndWait("film.stack.fill", "pillReelSheet"));
  QQuickItem* sheet = driver_->sheet("pillReelSheet");
  auto* reel = sheet->property("model").value<QObject*>();
  ASSERT_TRUE(reel);
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(findItem(sheet, "reelRenderButton")));
  // Checked straight after the click: the picture is asked for once, when the render begins.
  EXPECT_EQ(source.calls, 1);
  EXPECT_TRUE(reel->property("isExporting").toBool());
  // The test needs only the start of the export, so it is cancelled instead of being rendered to
  // the end. The model is known here only as a QObject, hence the call by name.
  QMetaObject::invokeMethod(reel, "cancelExport");
  // Cancelling does not have to take effect at once, so this waits for the export to end, with up
  // to 60 s for a slow machine. The second render must not start while the first is still running.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !reel->property("isExporting").toBool(); }, 60000));

  // Without the function the reel is rendered from no snapshot.
  root_->setProperty("snapshots", QVariant::fromValue<QObject*>(nullptr));
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(findItem(sheet, "reelRenderButton")));
  // Still 1: the second render began without calling the old function.
  EXPECT_EQ(source.calls, 1);
  QMetaObject::invokeMethod(reel, "cancelExport");
  // Waits again, so that the fixture is not taken down in the middle of an export.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !reel->property("isExporting").toBool(); }, 60000));
}

}  // namespace
}  // namespace nimbrel

// One private home for the program, made before anything touches the studio profile; the hub's
// refreshes go to a local port where nothing listens, so no test reaches the network.
int main(int argc, char** argv) {
  // The first local is destroyed last, so the private home is still there while the application
  // shuts down.
  nimbrel::testing::ScratchHome home;
  // Set before the application and the tests start, so that the address is in place before any
  // pill or sheet is built.
  qputenv("NIMBREL_HUB_URL", "http://127.0.0.1:9");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "control_pill_test.moc"
