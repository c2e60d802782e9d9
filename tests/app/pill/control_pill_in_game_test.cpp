// The kit's control pill in the real game window: it sits at the trailing end of the summit row,
// records the visits, opens every sheet with its cue, hands voice commands and imported
// blueprints to the store (and nothing else: keys typed into a sheet never reach it), confirms
// them with toasts on the pill's clock, and asks the store for a blueprint only when the share
// sheet opens.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <optional>
#include <vector>

#include "control_pill_support.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "key_file_saves.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/storage/store_locations.h"
#include "root_view_fixture.h"
#include "scratch_home.h"

// Drives the control pill with real key and mouse events plus a few QML calls made by name, then
// compares what the player sees with what the store, the cue player and the saved profile
// recorded. The fixture builds on RootView, whose window, store and root item the tests share with
// the pill driver. Toast expiry runs on a number the tests set by hand, while sheets and fades run
// in real time and are waited for. The main function has to set up the home folder and the hub
// address before the application and the tests start.
Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace {

using nimbrel::FoleySink;
using nimbrel::NimbrelSoundFab3Foley;
using nimbrel::SoundFab3FoleyCue;
using nimbrel::testing::ControlPillDriver;
using nimbrel::testing::KeyFileSaves;
using nimbrel::testing::waitUntilSheetRests;

class PillInGame : public cragline::testing::RootView {
 protected:
  void SetUp() override {
    // The save counter has to exist before RootView::SetUp opens the window, because opening it
    // already writes the visit that the first test counts.
    saves_.emplace(nimbrel::sharedStoreDirectory(), nimbrel::NimbrelPortfolioGraph::kStorageKey);
    RootView::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the next line would use a window that may not exist.
    if (HasFatalFailure()) return;
    pill_.emplace(window_.get(), item("controlPill"));
    ASSERT_TRUE(pill_->pill && pill_->model());
    pill_->model()->setFoleyPlayer(&pillFoley_);
    // The lambda reads clock_ at every call, so a test moves the pill's time just by assigning to
    // the field.
    pill_->model()->setClock([this] { return clock_; });
  }

  // A cue with no cursor yet reads as 0, so a difference of two readings is right for the first
  // play too.
  std::int64_t cues(SoundFab3FoleyCue cue) const { return pillFoley_.roundRobinCursor(cue).value_or(0); }
  void pressKey(Qt::Key key) { QTest::keyClick(window_.get(), key); }
  void escape(const QString& sheet) {
    pressKey(Qt::Key_Escape);
    // A failed wait leaves this helper but not the calling test, which carries on with the failure
    // recorded.
    ASSERT_TRUE(waitUntilSheetRests(pill_->sheet(sheet), false));
  }
  // Runs a phrase as if its quick command were tapped in the open voice sheet.
  void runPhrase(const QString& phrase) {
    // The function is looked up by name at run time and takes a QVariant, so renaming it in the
    // QML still compiles here but the phrase no longer runs.
    QMetaObject::invokeMethod(pill_->sheet("pillVoiceSheet"), "runQuickCommand", Q_ARG(QVariant, phrase));
  }

  std::optional<KeyFileSaves> saves_;
  std::optional<ControlPillDriver> pill_;
  NimbrelSoundFab3Foley pillFoley_{FoleySink::memory()};
  double clock_ = 50.0;
};

TEST_F(PillInGame, SitsAtTheTrailingEndOfTheSummitRowAndRecordsOneVisitAndOneMorePerStudioPass) {
  const QRectF pill =
      nimbrel::testing::sceneRect(nimbrel::testing::findItem(pill_->pill, "controlPillCapsule"));
  const QRectF readout = nimbrel::testing::sceneRect(item("altitudeText"));
  EXPECT_NEAR(pill.right(), 960 - 14, 0.5);
  // Two spans overlap when each starts before the other ends; together these two checks put the
  // pill and the read-out on one row without fixing their exact heights.
  EXPECT_LT(pill.top(), readout.bottom());
  EXPECT_GT(pill.bottom(), readout.top()) << "on the read-out's row";

  QTest::qWait(100);
  // Each take() counts the writes since the one before, which is why the expected values run 1, 1,
  // 0 and not 1, 2, 2.
  EXPECT_EQ(saves_->take(), 1) << "opening the window writes one visit";
  EXPECT_TRUE(nimbrel::NimbrelPortfolioGraph::shared().currentProfile().visitedApps.contains(
      "com.nimbrel.tidewatch"));
  ASSERT_TRUE(pill_->openAndWait("sparkles.rectangle.stack", "pillStudioPassSheet"));
  EXPECT_EQ(saves_->take(), 1) << "the studio pass writes one more";
  escape("pillStudioPassSheet");
  ASSERT_TRUE(pill_->openAndWait("door.left.hand.open", "pillEcosystemSheet"));
  escape("pillEcosystemSheet");
  QTest::qWait(100);
  EXPECT_EQ(saves_->take(), 0);
}

TEST_F(PillInGame, EachButtonPlaysItsCueAndOpensItsSheetWhichKeepsTheGameKeysUntilItCloses) {
  struct Row {
    const char* symbol;
    const char* sheet;
    SoundFab3FoleyCue cue;
  };
  const Row rows[] = {
      {"mic.fill", "pillVoiceSheet", SoundFab3FoleyCue::uiGlassConfirm},
      {"film.stack.fill", "pillReelSheet", SoundFab3FoleyCue::uiGlassConfirm},
      {"square.and.arrow.up", "pillShareSheet", SoundFab3FoleyCue::uiGlassConfirm},
      {"door.left.hand.open", "pillEcosystemSheet", SoundFab3FoleyCue::softCloseLatch},
      {"sparkles.rectangle.stack", "pillStudioPassSheet", SoundFab3FoleyCue::uiGlassConfirm},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sheet);
    // Four of the five rows share one cue, so its count carries over between rows and only the
    // step from this reading is meaningful.
    const std::int64_t before = cues(row.cue);
    ASSERT_TRUE(pill_->openAndWait(row.symbol, row.sheet));
    EXPECT_EQ(cues(row.cue), before + 1);

    // Space, 1, 2 and 3 are the game's action keys: with a sheet open none of them acts.
    const qint64 pitons = store_.pitonCount();
    const bool belay = store_.belayLocked();
    const QString banner = store_.statusBanner();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_1, Qt::Key_2, Qt::Key_3}) pressKey(key);
    EXPECT_EQ(store_.pitonCount(), pitons);
    EXPECT_EQ(store_.belayLocked(), belay);
    EXPECT_EQ(store_.statusBanner(), banner);

    escape(row.sheet);
    EXPECT_TRUE(root_->hasActiveFocus()) << "the game has the keys again";
    QTest::qWait(200);  // past the router's debounce of the presses above
    // The same key now has to place a piton. This shows that the open sheet held the keys back,
    // and not that key presses fail to arrive.
    pressKey(Qt::Key_1);
    EXPECT_EQ(store_.pitonCount(), pitons + 1);
  }
}

TEST_F(PillInGame, ToastsFollowThePillsClock) {
  struct Step {
    double at;                    // seconds after the first flash
    const char* flash = nullptr;  // flashed at that moment
    const char* shown = nullptr;  // the toast then, or none
  };
  struct Timeline {
    const char* name;
    std::vector<Step> steps;
  };
  // A toast lasts 3.4 s from its flash. A different text replaces it and starts anew, so one
  // flashed at 1.0 ends at 4.4 and must outlive the first one's end at 3.4. Repeating the same
  // text does not extend it: flashed at 0.0 and 1.0, it still ends at 3.4.
  const std::vector<Timeline> timelines = {
      {"two toasts 1 s apart",
       {{0.0, "Titanium Piton", "Titanium Piton"},
        {1.0, "Belay Locked", "Belay Locked"},
        {3.4, nullptr, "Belay Locked"},
        {4.39, nullptr, "Belay Locked"},
        {4.4, nullptr, nullptr}}},
      {"the same text twice 1 s apart",
       {{0.0, "Belay Locked", "Belay Locked"},
        {1.0, "Belay Locked", "Belay Locked"},
        {3.39, nullptr, "Belay Locked"},
        {3.4, nullptr, nullptr}}},
  };
  for (const Timeline& timeline : timelines) {
    SCOPED_TRACE(timeline.name);
    // Jumping 100 s ahead keeps a timeline clear of toasts from the one before: the first starts
    // at 150, the second at 254.4.
    const double start = clock_ += 100;
    for (const Step& step : timeline.steps) {
      SCOPED_TRACE(step.at);
      // The time is set before the flash, so that the toast is stamped with this step's moment.
      clock_ = start + step.at;
      if (step.flash) {
        QMetaObject::invokeMethod(pill_->pill, "flashToast", Q_ARG(QVariant, QString(step.flash)));
      }
      pill_->model()->expireToasts();
      EXPECT_EQ(pill_->toastShown(), step.shown != nullptr);
      if (step.shown) {
        EXPECT_EQ(pill_->toastText(), step.shown);
      }
    }
    // The clock stands still here; the fade runs in real time, so it may outlast the moment the
    // toast counts as expired.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pill_->toastVisible(); }, 2000)) << "faded out";
  }
}

TEST_F(PillInGame, VoiceCommandsReachTheStoreOnceAndTheirRepliesShowAsToasts) {
  ASSERT_TRUE(pill_->openAndWait("mic.fill", "pillVoiceSheet"));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                    nimbrel::testing::centreOf(nimbrel::testing::findItem(pill_->sheet("pillVoiceSheet"),
                                                                          "voiceChip:Drop piton anchor")));
  ASSERT_TRUE(waitUntilSheetRests(pill_->sheet("pillVoiceSheet"), false));
  // The store starts with 3 pitons at 3840 m and one piton adds 35 m, giving 4 and 3875; a command
  // delivered twice would show 5.
  EXPECT_EQ(store_.pitonCount(), 4);
  EXPECT_EQ(store_.altitudeMeters(), 3875);
  EXPECT_EQ(text("bannerText"), "Titanium Piton #4 Anchored · 3875 m");
  auto* director = pill_->pill->property("voiceDirector").value<QObject*>();
  const QString pitonReply = director->property("lastReply").toString();
  // Without this check, an empty reply would match an empty toast and the next line would prove
  // nothing.
  EXPECT_FALSE(pitonReply.isEmpty());
  EXPECT_EQ(pill_->toastText(), pitonReply);

  // A phrase no command matches changes nothing and shows the domain's hint.
  ASSERT_TRUE(pill_->openAndWait("mic.fill", "pillVoiceSheet"));
  const QString banner = store_.statusBanner();
  runPhrase("sing me a song");
  ASSERT_TRUE(waitUntilSheetRests(pill_->sheet("pillVoiceSheet"), false));
  EXPECT_EQ(director->property("lastResolution").toMap()["actionID"].toString(), "unknown");
  EXPECT_EQ(store_.pitonCount(), 4);
  EXPECT_EQ(store_.statusBanner(), banner);
  const QString hint = director->property("lastReply").toString();
  // A reply left over from the piton command would also match the toast still showing it, so the
  // hint has to differ.
  EXPECT_NE(hint, pitonReply);
  EXPECT_EQ(pill_->toastText(), hint);
}

TEST_F(PillInGame, TheStoreMakesABlueprintOnlyWhenTheShareSheetOpensAndAnImportedCodeChangesIt) {
  for (const auto& [symbol, sheet] : {std::pair{"mic.fill", "pillVoiceSheet"},
                                      std::pair{"sparkles.rectangle.stack", "pillStudioPassSheet"}}) {
    ASSERT_TRUE(pill_->openAndWait(symbol, sheet));
    escape(sheet);
  }
  EXPECT_FALSE(store_.lastBlueprintSaveStatus()) << "no blueprint made (or saved) yet";

  ASSERT_TRUE(pill_->openAndWait("square.and.arrow.up", "pillShareSheet"));
  EXPECT_TRUE(store_.lastBlueprintSaveStatus()) << "made and saved as the share sheet opened";
  QQuickItem* sheet = pill_->sheet("pillShareSheet");
  EXPECT_EQ(nimbrel::testing::textOf(nimbrel::testing::findItem(sheet, "blueprintTitle")),
            "Alpine Pitch 3840m · 3 Pitons");

  // Starting from the store's own blueprint gives a complete one, in which the title, parameters
  // and flags are then replaced. The new altitude and piton count differ from the current 3840 m
  // and 3, so the checks after the import cannot pass on old values.
  nimbrel::Nimbrel3DBlueprint theirs = store_.makeBlueprint();
  theirs.title = "Friend's North Face";
  theirs.parameters = {{"altM", 5120.0}, {"windKt", 41.0}, {"pitons", 7.0}};
  theirs.flags = {{"belayLocked", false}};
  const QString code = QString::fromStdString(nimbrel::NimbrelUGCShareCodec::encode(theirs).shareCode);
  ASSERT_TRUE(code.contains('1') || code.contains('2') || code.contains('3'))
      << "the code holds action keys, which must not act";
  const QString banner = store_.statusBanner();
  pill_->typeIntoImportField(code);
  EXPECT_EQ(store_.pitonCount(), 3) << "typing the code placed no piton";
  EXPECT_EQ(store_.rockfallCounter(), 0);
  // Return submits the code, and the sheet then closes by itself; the store is read only after it
  // has come to rest.
  QTest::keyClick(window_.get(), Qt::Key_Return);
  ASSERT_TRUE(waitUntilSheetRests(sheet, false));

  EXPECT_EQ(store_.altitudeMeters(), 5120);
  EXPECT_DOUBLE_EQ(store_.windKnots(), 41.0);
  EXPECT_EQ(store_.pitonCount(), 7);
  EXPECT_FALSE(store_.belayLocked());
  EXPECT_EQ(store_.statusBanner(), banner) << "an import sets no banner";
  EXPECT_EQ(text("altitudeText"), "5120 m");
  EXPECT_EQ(pill_->toastText(), "Loaded 3D Blueprint: Friend's North Face");
  EXPECT_TRUE(root_->hasActiveFocus());
}

}  // namespace

// One private home for the program, made before anything touches the studio profile; the hub's
// refreshes go to a local port where nothing listens, so no test reaches the network.
int main(int argc, char** argv) {
  // Declared first, the home is destroyed last, after the application object.
  nimbrel::testing::ScratchHome home;
  qputenv("NIMBREL_HUB_URL", "http://127.0.0.1:9");
  // The application object comes before the tests because their windows need it, and it takes Qt's
  // own options out of argv before GoogleTest reads the rest.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
