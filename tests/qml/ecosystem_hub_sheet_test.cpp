// The ecosystem hub sheet in a real 960 x 680 window, its catalog refreshes answered by a local
// server: contracts tick and untick with the confirm cue, every showing starts afresh and follows
// the UTC day of the injected clock, served drops appear while failed refreshes change nothing on
// screen, closing cancels a running refresh, and "Open" asks for exactly the https preview.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtPlugin>
#include <chrono>
#include <vector>

#include "catalog_http_server.h"
#include "core/foley/foley_cue.h"
#include "core/liveops/ecosystem_portals.h"
#include "core/util/iso8601.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/liveops/nimbrel_ecosystem_hub_model.h"
#include "platform/util/https_link_opener.h"
#include "sheet_test_support.h"

// Drives one sheet per test through invoked present and dismiss calls and real mouse and key
// events, then reads back texts, icon names and colours from items found by object name. The
// fixture gives every test its own server, engine and window, and the model reads the day from a
// clock the test can move. The catalog and the foley cursors are shared by the whole process and
// outlive a test, so most checks on them compare with a value read earlier in the same test.
// Opening the sheet starts a refresh that runs beside the animation, so a test that cares about
// its outcome must watch refreshFinished as well.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using namespace nimbrel::testing;
using nimbrel::NimbrelEcosystemHubModel;
using nimbrel::NimbrelLiveOpsCatalog;
using Outcome = NimbrelLiveOpsCatalog::RefreshOutcome;

const QColor kMint("#66D4CF");

// A valid answer with two drops. The failure cases send the same body with status 500 or 304, or
// hold it back, so that only the status or the silence can explain the outcome.
const QByteArray kTwoDrops =
    R"({"schemaVersion":2,"seasonTitle":"Spring Thaw","drops":[)"
    R"({"id":"a","title":"Alpha Finish","subtitle":"First served drop","badge":"FRESH","presetKey":"pa","priceLabel":"Free"},)"
    R"({"id":"b","title":"Beta Lights","subtitle":"Second served drop","badge":"HOT","presetKey":"pb","priceLabel":"Pass"}]})";

class EcosystemHubSheet : public ::testing::Test {
 protected:
  // The hub address is set before the window is made, and the clock and launcher before any test
  // opens the sheet. The default answer is a 500, so tests that are not about drops never change
  // the shared catalog.
  void SetUp() override {
    qputenv("NIMBREL_HUB_URL", server_.baseUrl().toUtf8());
    server_.set({500, ""});
    root_ = showWindow(engine_, R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#10141B"
        NimbrelEcosystemHubSheet { objectName: "hub" }
      })");
    ASSERT_TRUE(root_);
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    sheet_ = findItem(window_->contentItem(), "hub");
    ASSERT_TRUE(sheet_);
    model_ = sheet_->findChild<NimbrelEcosystemHubModel*>("ecosystemHubModel");
    ASSERT_TRUE(model_);
    // The lambda reads now_ at each call, so a test moves the day just by assigning to now_.
    model_->setClock([this] { return now_; });
    previousLauncher_ = nimbrel::HttpsLinkOpener::setLauncher([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
  }
  // The installed launcher captures this fixture, so it has to be taken out before the fixture is
  // destroyed.
  void TearDown() override {
    nimbrel::HttpsLinkOpener::setLauncher(previousLauncher_);
    qunsetenv("NIMBREL_HUB_URL");
  }

  // The parse result is dereferenced unchecked: pass well-formed timestamps only.
  static std::chrono::system_clock::time_point at(const char* iso) { return *nimbrel::parseIso8601(iso); }
  NimbrelLiveOpsCatalog& catalog() { return NimbrelLiveOpsCatalog::shared(); }

  // Waits for the animation alone; the refresh may still be running when this returns. A failed
  // assertion ends this helper, not the calling test.
  void present() {
    QMetaObject::invokeMethod(sheet_, "present");
    ASSERT_TRUE(waitUntilSheetRests(sheet_, true));
  }
  void dismiss() {
    QMetaObject::invokeMethod(sheet_, "dismiss");
    ASSERT_TRUE(waitUntilSheetRests(sheet_, false));
  }
  // Opens the sheet and waits for the refresh it starts to end; returns how it ended.
  Outcome presentAndAwaitRefresh() {
    // The spy must exist before the sheet opens, or a quick answer could be missed. The 8 s bound
    // has to stay above the catalog's own deadline, because the silent server case waits for that
    // deadline to pass.
    QSignalSpy finished(&catalog(), &NimbrelLiveOpsCatalog::refreshFinished);
    QMetaObject::invokeMethod(sheet_, "present");
    EXPECT_TRUE(finished.wait(8000));
    EXPECT_TRUE(waitUntilSheetRests(sheet_, true));
    // Without a signal this returns transferFailed, which no test expects, so the caller's
    // comparison fails too.
    return finished.isEmpty() ? Outcome::transferFailed : finished.first().at(0).value<Outcome>();
  }
  QQuickItem* item(const QString& name) const { return findItem(sheet_, name); }
  // The rows reuse the same object names inside, such as "contractIcon", so a part has to be
  // looked up under its own row.
  QQuickItem* in(QQuickItem* row, const QString& name) const { return findItem(row, name); }
  QString contractTitle(int i) const {
    return textOf(in(item(QString("contractRow%1").arg(i)), "contractTitle"));
  }
  // Gives one string for all drops, such as "Alpha Finish [FRESH] First served drop | Beta Lights
  // [HOT] Second served drop". Rows are counted up from dropRow0 until a name is missing, so no
  // rows give an empty string.
  QString dropTitles() const {
    QStringList titles;
    for (int i = 0; QQuickItem* row = item(QString("dropRow%1").arg(i)); ++i) {
      titles << textOf(in(row, "dropTitle")) + " [" + textOf(in(row, "dropBadgeText")) + "] " +
                    textOf(in(row, "dropSubtitle"));
    }
    return titles.join(" | ");
  }
  QString dropsHeader() const { return textOf(in(item("dropsSection"), "sectionHeader")); }

  // Members are destroyed in reverse order: the window goes before its engine, and the server
  // last. Keep this order.
  CatalogServer server_;
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  QQuickItem* sheet_ = nullptr;
  NimbrelEcosystemHubModel* model_ = nullptr;
  // One second before midnight UTC, so that a single second is enough to change the day.
  std::chrono::system_clock::time_point now_ = at("2025-01-30T23:59:59Z");
  nimbrel::HttpsLinkOpener::Launcher previousLauncher_;
  std::vector<QUrl> opened_;
};

TEST_F(EcosystemHubSheet, AContractPressedTwiceIsOpenAgainAndEachPressPlaysTheConfirmCue) {
  present();
  EXPECT_EQ(textOf(item("sheetTitle")), "Nimbrel Ecosystem");
  EXPECT_EQ(textOf(in(item("contractsSection"), "sectionHeader")), "Daily Studio Contracts · 2025-01-30");
  ASSERT_TRUE(item("contractRow2"));
  EXPECT_FALSE(item("contractRow3"));
  EXPECT_EQ(contractTitle(0), "Capture a 9:16 vertical 3D showcase reel");
  EXPECT_EQ(textOf(in(item("contractRow0"), "contractPoints")), "+150 XP");

  auto& foley = nimbrel::NimbrelSoundFab3Foley::shared();
  const auto cue = nimbrel::SoundFab3FoleyCue::uiGlassConfirm;
  // The cursor is process-wide and may have moved in an earlier test, so the presses are measured
  // from here: one press must give cursor + 1, two cursor + 2. A cue with no cursor yet counts as
  // 0.
  const std::int64_t cursor = foley.roundRobinCursor(cue).value_or(0);
  QQuickItem* row = item("contractRow1");
  // Looked up again on each call, so the check still holds if a press replaces the row's items.
  auto icon = [&] { return in(item("contractRow1"), "contractIcon"); };
  EXPECT_EQ(icon()->property("name").toString(), "circle");

  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(row));
  EXPECT_EQ(icon()->property("name").toString(), "checkmark.circle.fill");
  EXPECT_EQ(icon()->property("color").value<QColor>(), kMint);
  EXPECT_EQ(foley.roundRobinCursor(cue).value_or(0), cursor + 1);
  // The neighbouring row must stay open: a press ticks its own contract only.
  EXPECT_EQ(in(item("contractRow0"), "contractIcon")->property("name").toString(), "circle");

  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(item("contractRow1")));
  EXPECT_EQ(icon()->property("name").toString(), "circle");
  EXPECT_NE(icon()->property("color").value<QColor>(), kMint);
  EXPECT_EQ(foley.roundRobinCursor(cue).value_or(0), cursor + 2);
}

TEST_F(EcosystemHubSheet, ReopeningResetsTheContractsAndAUtcMidnightChangesSeedAndSet) {
  present();
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(item("contractRow0")));
  ASSERT_EQ(in(item("contractRow0"), "contractIcon")->property("name").toString(), "checkmark.circle.fill");
  // "Done" is in the cancellation position, at the leading edge.
  QQuickItem* done = item("sheetDoneButton");
  // 480 is half of the 960 px window, so the whole button lies in the left half.
  EXPECT_LT(sceneRect(done).right(), 480);
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(done));
  EXPECT_TRUE(waitUntilSheetRests(sheet_, false));
  ASSERT_FALSE(sheet_->property("isOpen").toBool());

  present();  // the same UTC day
  EXPECT_EQ(in(item("contractRow0"), "contractIcon")->property("name").toString(), "circle");
  // The titles are joined in row order, so the same contracts in another order also count as a
  // different set.
  const QString dayOne = contractTitle(0) + contractTitle(1) + contractTitle(2);
  dismiss();

  now_ = at("2025-01-31T00:00:00Z");  // one second later
  present();
  EXPECT_EQ(textOf(in(item("contractsSection"), "sectionHeader")), "Daily Studio Contracts · 2025-01-31");
  EXPECT_NE(contractTitle(0) + contractTitle(1) + contractTitle(2), dayOne);
  // The set follows from the date alone, so fixed titles can be expected. The showcase reel
  // contract, in row 0 on the 30th, is in row 2 on the 31st.
  EXPECT_EQ(contractTitle(0), "Verify zero layout conflicts & clearances");
  EXPECT_EQ(contractTitle(1), "Sync a live scene across Mac, iPad, or iCloud");
  EXPECT_EQ(contractTitle(2), "Capture a 9:16 vertical 3D showcase reel");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(in(item(QString("contractRow%1").arg(i)), "contractIcon")->property("name").toString(),
              "circle");
  }
}

TEST_F(EcosystemHubSheet, ServedDropsAppearAndFailedRefreshesChangeNothingOnScreen) {
  // What the sheet shows while no refresh has been applied in this process. No other test here
  // lets a refresh succeed, and this one does so only after its failure cases.
  const QString builtIn =
      "Nordic Fluted Oak & Warm Brass [SEASON DROP] " +
      QString::fromStdString(nimbrel::NimbrelLiveOpsCatalogData::builtInDrops()[0].subtitle) +
      " | Midnight Atmos Acoustics [NEW] Acoustic walnut slat & laser calibration suite"
      " | Electric Horizon Lighting Cue [TRENDING] Synchronized concert beam & volumetric haze rig";
  // The single drop lacks priceLabel. The whole answer is then refused as undecodable, rather than
  // shown with a gap.
  const QByteArray missingKey =
      R"({"schemaVersion":1,"seasonTitle":"X","drops":[{"id":"a","title":"t","subtitle":"s","badge":"b","presetKey":"p"}]})";
  const struct {
    const char* name;
    CatalogServer::Reply reply;
    Outcome outcome;
  } failures[] = {
      {"server error", {500, kTwoDrops}, Outcome::notOk},
      {"empty drop list with a new title",
       {200, R"({"schemaVersion":1,"seasonTitle":"New","drops":[]})"},
       Outcome::noDrops},
      {"a drop without priceLabel", {200, missingKey}, Outcome::undecodable},
      {"not modified", {304, kTwoDrops}, Outcome::notOk},
      {"silent past the deadline", {200, kTwoDrops, CatalogServer::Mode::silent}, Outcome::timedOut},
  };
  // The first failure's frame becomes the reference and the four later ones must match it pixel
  // for pixel. The text checks before it make sure that the reference itself is right.
  QImage reference;
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    server_.set(c.reply);
    EXPECT_EQ(presentAndAwaitRefresh(), c.outcome);
    EXPECT_EQ(dropsHeader(), "Seasonal LiveOps Drops · Winter Studio Collection");
    EXPECT_EQ(dropTitles(), builtIn);
    const QImage frame = window_->grabWindow();
    if (reference.isNull()) {
      reference = frame;
    } else {
      EXPECT_TRUE(frame == reference) << "the sheet looks exactly as before";
    }
    dismiss();
  }

  // Served texts are shown as they stand: markup in them is not interpreted (nor an image in it
  // fetched).
  const QByteArray image = "<img src='" + server_.baseUrl().toUtf8() + "/pixel.png'>";
  QByteArray served = kTwoDrops;
  // The tag is written with single quotes, so it fits into the JSON string without escaping.
  served.replace("Second served drop", "Second " + image + " drop");
  server_.set({200, served});
  const int requestsBefore = server_.requests();
  EXPECT_EQ(presentAndAwaitRefresh(), Outcome::applied);
  EXPECT_EQ(dropsHeader(), "Seasonal LiveOps Drops · Spring Thaw");
  EXPECT_EQ(dropTitles(),
            "Alpha Finish [FRESH] First served drop | Beta Lights [HOT] Second " + image + " drop");
  // Shows that a grabbed frame does differ when the drops differ, which gives the equal frames
  // above their meaning.
  EXPECT_FALSE(window_->grabWindow() == reference);
  // Time for an image request to reach the server, if the tag had been interpreted; the count
  // would then be two higher, not one.
  QTest::qWait(200);
  EXPECT_EQ(server_.requests(), requestsBefore + 1) << "only the catalog itself was asked for";
}

TEST_F(EcosystemHubSheet, ClosingWhileARefreshRunsCancelsItAndDiscardsItsResult) {
  // Depending on the tests run before, this is the built-in season or a served one, so it is read
  // rather than written out.
  const QString seasonBefore = catalog().seasonTitle();
  QByteArray late = kTwoDrops;
  late.replace("Spring Thaw", "Late Season");
  // Answered just inside the refresh deadline.
  server_.set({200, late, CatalogServer::Mode::delayed, {}, 3500});
  QSignalSpy finished(&catalog(), &NimbrelLiveOpsCatalog::refreshFinished);
  QMetaObject::invokeMethod(sheet_, "present");
  // Read before the event loop runs again, so no answer can have changed it yet.
  const QString shownBefore = dropsHeader() + dropTitles();
  QTest::qWait(100);  // the request is out
  // Without a running refresh, the cancelled outcome below would prove nothing.
  ASSERT_TRUE(model_->isRefreshing());
  QTest::keyClick(window_, Qt::Key_Escape);  // closes the sheet, risen or not
  ASSERT_TRUE(waitUntilSheetRests(sheet_, false));
  // wait() looks for a new emission only, so it would time out if the signal had already come
  // while the sheet was closing.
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(1000));
  }
  EXPECT_EQ(finished.first().at(0).value<Outcome>(), Outcome::cancelled);
  QTest::qWait(4000);  // past the server's late answer
  // The late answer, due after 3500 ms, must neither report a second outcome nor touch the season.
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(catalog().seasonTitle(), seasonBefore);

  server_.set({500, ""});
  // A failing refresh on the next opening shows that the discarded drops were not kept back for
  // later.
  presentAndAwaitRefresh();
  EXPECT_EQ(dropsHeader() + dropTitles(), shownBefore);
  EXPECT_NE(catalog().seasonTitle(), "Late Season");
}

TEST_F(EcosystemHubSheet, NinePortalsAndOpenAsksForExactlyTheHttpsPreview) {
  present();
  ASSERT_TRUE(item("portalRow8"));
  EXPECT_FALSE(item("portalRow9"));
  QQuickItem* cragline = item("portalRow7");
  EXPECT_EQ(textOf(in(cragline, "portalTitle")), "Cragline 3D");
  EXPECT_EQ(in(cragline, "portalIcon")->property("name").toString(), "figure.climbing");

  QQuickItem* open = in(cragline, "portalOpen");
  ASSERT_TRUE(open && open->isVisible());
  // A click goes to a point in the window, so the button must be in view before its centre is
  // used.
  ASSERT_TRUE(scrollIntoView(window_, item("sheetScroller"), open)) << "the portals scroll into view";
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(open));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), "https://hub.nimbrel.dev/app/cragline3d");
  // Row 7 belongs to entry 7 of the table. The literal above fixes the address itself, and this
  // check ties the row to its entry.
  EXPECT_EQ(opened_[0].toString().toStdString(),
            nimbrel::NimbrelEcosystemPortals::allDestinations()[7].webPreviewURL);

  QQuickItem* last = item("portalRow8");
  ASSERT_TRUE(scrollIntoView(window_, item("sheetScroller"), last));
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(in(last, "portalOpen")));
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1].toString(), "https://hub.nimbrel.dev/app/fairwaydunes3d");
}

}  // namespace

// The portal table takes its preview links from the hub setting in force when it is first built:
// it is built here, before the tests point the hub endpoint at their local server, so the portals
// carry the built-in https hub as they do in the game.
int main(int argc, char** argv) {
  // A value inherited from the shell would otherwise end up in the portal links.
  qunsetenv("NIMBREL_HUB_URL");
  nimbrel::NimbrelEcosystemPortals::allDestinations();
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
