// The studio pass sheet in a real 960 x 680 window on fresh stores: the first opening records the
// visit and shows 1 of 12 with the tidewatch reward sealed in mint, a shared blueprint unlocks
// the universal badge on the next opening, and the long list scrolls down to a store link that
// opens exactly its https page.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QTest>
#include <QtPlugin>
#include <filesystem>
#include <vector>

#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/util/https_link_opener.h"
#include "sheet_test_support.h"

// Exercises the sheet through its QML surface and checks what reaches the screen. The fixture
// loads a window, swaps the link launcher for one that only records URLs, and puts the old one
// back afterwards. Tests open the sheet and wait for it to rest, then look items up by objectName
// and read their properties or the grabbed pixels. The portfolio graph is shared by all tests in
// one process, so the test that asserts empty stores has to run before another one presents the
// sheet.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using namespace nimbrel::testing;

// Compared exactly against an icon's colour property, but with a tolerance against drawn pixels:
// with channels 102, 212 and 207, a pixel counts when red is 79 to 125, green 189 to 235 and blue
// 184 to 230.
const QColor kMint("#66D4CF");

class StudioPassSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = showWindow(engine_, R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#10141B"
        NimbrelStudioPassSheet { objectName: "studioPass" }
      })");
    // showWindow() reports a load error but still returns null, so stop here before the root is
    // used.
    ASSERT_TRUE(root_);
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    sheet_ = findItem(window_->contentItem(), "studioPass");
    ASSERT_TRUE(sheet_);
    // setLauncher() hands back the launcher it replaces. The new one captures this fixture, so it
    // must not stay installed after the test.
    previousLauncher_ = nimbrel::HttpsLinkOpener::setLauncher([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override { nimbrel::HttpsLinkOpener::setLauncher(previousLauncher_); }

  // Returns once the panel rests and its content is shown, so that positions read afterwards are
  // final. A failed wait leaves only this helper, not the calling test.
  void present() {
    QMetaObject::invokeMethod(sheet_, "present");
    ASSERT_TRUE(waitUntilSheetRests(sheet_, true));
  }
  void dismiss() {
    QMetaObject::invokeMethod(sheet_, "dismiss");
    ASSERT_TRUE(waitUntilSheetRests(sheet_, false));
  }
  QQuickItem* item(const QString& name) const { return findItem(sheet_, name); }
  // Every row repeats the same inner names, such as rewardIcon, so the search has to start from
  // one row.
  QQuickItem* in(QQuickItem* row, const QString& name) const { return findItem(row, name); }

  // How many pixels inside `target` on screen are close to `colour`.
  int pixelsNear(QQuickItem* target, const QColor& colour) {
    const QImage frame = window_->grabWindow();
    const qreal dpr = frame.devicePixelRatio();
    // Rounded outwards to whole pixels. QRect's bottom() and right() are the last pixels inside,
    // hence the <= in the loops: top 10 with height 20 covers 10 to 29.
    const QRect r = sceneRect(target).toAlignedRect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        // The rectangle is in window units and the image in device pixels. At a ratio of 2, x = 10
        // reads pixel 20; one sample per window unit keeps the count comparable between screens.
        const QColor c = frame.pixelColor(int(x * dpr), int(y * dpr));
        if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
            std::abs(c.blue() - colour.blue()) < 24)
          ++count;
      }
    }
    return count;
  }

  // Declared before root_, so the QML objects are destroyed while their engine still exists.
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  // Owned by root_, as is sheet_; neither may be used after root_ is gone.
  QQuickWindow* window_ = nullptr;
  QQuickItem* sheet_ = nullptr;
  nimbrel::HttpsLinkOpener::Launcher previousLauncher_;
  std::vector<QUrl> opened_;
};

TEST_F(StudioPassSheet, FirstOpeningOnFreshStoresShowsOneOfTwelveWithTheTidewatchRewardSealed) {
  auto& graph = nimbrel::NimbrelPortfolioGraph::shared();
  // Must come before present(), which itself records a visit.
  ASSERT_TRUE(graph.currentProfile().visitedApps.empty()) << "the test needs fresh stores";
  present();
  EXPECT_TRUE(graph.currentProfile().visitedApps.contains("com.nimbrel.tidewatch"));

  EXPECT_EQ(textOf(item("sheetTitle")), "Studio Pass");
  EXPECT_TRUE(textOf(item("passCaption"))
                  .startsWith("1 of 12 cross-app studio finishes unlocked via private iCloud Sync."));
  QQuickItem* scroller = item("sheetScroller");
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = item(QString("rewardRow%1").arg(i));
    ASSERT_TRUE(row);
    QQuickItem* icon = in(row, "rewardIcon");
    const bool unlocked = i == 9;  // the reward whose source is tidewatch
    EXPECT_EQ(icon->property("name").toString(), unlocked ? "checkmark.seal.fill" : "lock.circle");
    // Compares two booleans, so the test also fails if a locked reward is mint.
    EXPECT_EQ(icon->property("color").value<QColor>() == kMint, unlocked);
  }
  // The seal is drawn in mint where the row is on screen, after scrolling to it.
  QQuickItem* sealRow = item("rewardRow9");
  // grabWindow() holds only what is on screen, so the row must be scrolled into view before its
  // pixels are counted.
  ASSERT_TRUE(scrollIntoView(window_, scroller, sealRow));
  EXPECT_GT(pixelsNear(in(sealRow, "rewardIcon"), kMint), 20);
  EXPECT_EQ(pixelsNear(in(item("rewardRow8"), "rewardIcon"), kMint), 0);
  EXPECT_EQ(textOf(in(sealRow, "rewardTargetApp")), "Sundial Yard 3D");

  // Cards are numbered from 0: number 7 present and number 8 absent means exactly eight.
  ASSERT_TRUE(item("discoveryCard7"));
  EXPECT_FALSE(item("discoveryCard8"));
  // The sheet belongs to Tidewatch, which must not be offered as a discovery to its own player.
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(textOf(in(item(QString("discoveryCard%1").arg(i)), "cardAppName")), "Tidewatch 3D");
  }
  EXPECT_EQ(textOf(in(item("discoveryCard0"), "cardAppName")), "Emberforge 3D");
}

TEST_F(StudioPassSheet, ASharedBlueprintShowsTheUniversalBadgeUnlockedOnTheNextOpening) {
  present();
  EXPECT_EQ(in(item("rewardRow11"), "rewardIcon")->property("name").toString(), "lock.circle");
  dismiss();
  // Recorded while the sheet is closed, so it is the next present() that has to pick up the
  // change.
  nimbrel::NimbrelPortfolioGraph::shared().recordBlueprintShared(nimbrel::NimbrelAppID::tidewatch);
  present();
  QQuickItem* badge = item("rewardRow11");
  EXPECT_EQ(textOf(in(badge, "rewardTitle")), "Studio Blueprint Pioneer Badge");
  EXPECT_EQ(in(badge, "rewardIcon")->property("name").toString(), "checkmark.seal.fill");
  // The two are the tidewatch reward, earned by opening the sheet, and the badge.
  EXPECT_TRUE(textOf(item("passCaption")).startsWith("2 of 12 "));
  ASSERT_TRUE(scrollIntoView(window_, item("sheetScroller"), badge));
  EXPECT_GT(pixelsNear(in(badge, "rewardIcon"), kMint), 20);
}

TEST_F(StudioPassSheet, TheListScrollsToTheLastCardWhichOpensItsStorePage) {
  present();
  QQuickItem* scroller = item("sheetScroller");
  QQuickItem* last = item("discoveryCard7");
  ASSERT_TRUE(last);
  // Shows that the scrolling below is really needed to reach the card.
  EXPECT_FALSE(sceneRect(scroller).contains(sceneRect(last))) << "12 rewards and 8 cards do not fit at once";
  ASSERT_TRUE(scrollIntoView(window_, scroller, last));
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(last));
  // Stops the test before opened_[0] is read from an empty list; a size of 2 would mean one click
  // opened the page twice.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), "https://apps.nimbrel.dev/app/id6470215509");
  EXPECT_TRUE(sheet_->property("isOpen").toBool()) << "opening a store page leaves the sheet open";

  // "Done" sits at the trailing edge and closes the sheet.
  QQuickItem* done = item("sheetDoneButton");
  // 480 is the middle of the 960 wide window.
  EXPECT_GT(sceneRect(done).left(), 480);
  QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(done));
  EXPECT_TRUE(waitUntilSheetRests(sheet_, false));
  EXPECT_FALSE(sheet_->property("isOpen").toBool());
}

TEST_F(StudioPassSheet, APerkLongerThanTwoLinesIsCutAtTwoLines) {
  present();
  QQuickItem* perk = in(item("discoveryCard0"), "perkText");
  ASSERT_TRUE(perk);
  EXPECT_EQ(perk->property("lineCount").toInt(), 1);
  // 34 characters repeated 12 times give 408, far more than two lines hold. This replaces the text
  // for this test's sheet only.
  perk->setProperty("text", QString("A very long perk that keeps going ").repeated(12));
  QTest::qWait(50);
  EXPECT_EQ(perk->property("lineCount").toInt(), 2);
  // A line count of 2 alone would also fit a text that happens to fill two lines; this shows that
  // some of it was cut.
  EXPECT_TRUE(perk->property("truncated").toBool());
}

}  // namespace

// Every test runs on its own fresh stores: the settings folders point at a new scratch folder
// before the profile is first touched.
int main(int argc, char** argv) {
  // mkdtemp() overwrites the X characters in place, so the path must be a writable string; it then
  // names the folder actually made.
  std::string scratch = (std::filesystem::temp_directory_path() / "nimbrel-studio-pass-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return 1;
  ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("NIMBREL_CLOUD_DIR", (scratch + "/cloud").c_str(), 1);
  // Declared outside the block so that the result outlives the application, which is destroyed
  // before the scratch folder is removed.
  int status = 0;
  {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ec;
  // With an error code passed in, a failed clean-up does not throw and the test result is still
  // returned.
  std::filesystem::remove_all(scratch, ec);
  return status;
}
