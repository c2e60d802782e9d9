// The blueprint share sheet in a real window, driven through its items: what it shows of the
// current scene, the load button's rule, loading a pasted link or code from the mouse and from
// the keyboard, the failure banner and its cause, what the share buttons copy and record, and a
// 10 MB paste.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtPlugin>
#include <algorithm>
#include <memory>

#include "core/blueprint/blueprint_fixtures.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "scratch_home.h"

// Each test gets its own QML engine, window and sheet from the fixture, opens the sheet with
// present(), and acts on it with mouse, wheel and key events. Results are read back from item
// properties, from the sheet's model, and from two root properties, importedJson and gameKeys,
// which record what the sheet hands to its host and which keys slip past it. The clipboard and the
// portfolio profile are shared by the whole process, so tests clear or overwrite the first and
// compare the second with a count taken beforehand. Expected codes, links and failure texts come
// from the share codec itself.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace nimbrel {
namespace {

namespace codec = NimbrelUGCShareCodec;

// The count keeps growing from test to test, so callers read it before acting and compare the
// difference, never an absolute number.
std::int64_t sharesRecorded() {
  return NimbrelPortfolioGraph::shared().currentProfile().sharedBlueprintCount;
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// root_ is declared after engine_, so the QML objects are destroyed before the engine they run in.
// window_ and sheet_ are plain pointers into root_'s tree and own nothing. The members are public
// because the load table in one test reaches them through captureless lambdas.
class BlueprintShareSheet : public ::testing::Test {
 public:
  void SetUp() override {
    engine_.addImportPath("qrc:/");
    QQmlComponent component(&engine_);
    // The sheet is a child of the "game" item, so a key the sheet leaves unaccepted travels up to
    // that item and is counted in gameKeys. importedJson is replaced through concat rather than
    // changed in place, which keeps one entry for each import in order.
    component.setData(R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#223344"
        property int gameKeys: 0
        property var importedJson: []
        Item {
          objectName: "game"
          anchors.fill: parent
          focus: true
          Keys.onPressed: (event) => { gameKeys += 1; event.accepted = true }
          NimbrelBlueprintShareSheet {
            objectName: "sheet"
            appID: "com.nimbrel.tidewatch"
            onImported: (json) => { importedJson = importedJson.concat([json]) }
          }
        }
      })",
                      QUrl("memory:/share.qml"));
    // Waits at most 100 times 20 ms, about 2 s, in case the component loads asynchronously;
    // create() needs a component that is ready.
    for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
    root_.reset(component.create());
    // A fatal failure in SetUp skips the test body, so no test goes on to use a null window or
    // sheet, and the QML errors are printed instead.
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    sheet_ = root_->findChild<QQuickItem*>("sheet");
    sheet_->setProperty("currentBlueprint", q(*writeBlueprintJson(testing::storeBlueprint())));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    // Focus starts on the game item so that a test can tell whether closing the sheet gives it
    // back.
    root_->findChild<QQuickItem*>("game")->forceActiveFocus();
  }

  void present() {
    QMetaObject::invokeMethod(sheet_, "present");
    QTest::qWait(400);  // the rise animation
    // The form joins once the first frame with the panel is on screen, late on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("importField") != nullptr; }));
  }
  bool isOpen() const { return sheet_->property("isOpen").toBool(); }
  // Looks up by objectName and gives null until the form has been added, which is why present()
  // waits for "importField". text() uses the result unchecked, so call it only for items known to
  // exist.
  QQuickItem* item(const char* name) const { return sheet_->findChild<QQuickItem*>(name); }
  QString text(const char* name) const { return item(name)->property("text").toString(); }
  int importedCount() const { return root_->property("importedJson").toList().size(); }

  // Scrolls the sheet's body until the item is on screen, then clicks its centre.
  void click(const char* name) {
    QQuickItem* target = item(name);
    ASSERT_TRUE(target) << name;
    ASSERT_TRUE(target->isVisible()) << name;
    ASSERT_TRUE(target->isEnabled()) << name;
    // Children of a Flickable sit in its contentItem, so the first parent is that content item and
    // the second is the Flickable.
    auto* scroller = item("sheetBody")->parentItem()->parentItem();  // the body's Flickable
    // A position inside the body does not change with scrolling, so the target offset can be
    // worked out from wherever the sheet is now.
    const QPointF inBody = target->mapToItem(item("sheetBody"), QPointF(0, target->height() / 2));
    const qreal maxY = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
    // Centres the item where the range allows. With a view 400 high, content of 1000 and an item
    // centred at 900, 900 - 200 = 700 is clamped to 600, the lowest scroll position.
    scroller->setProperty("contentY", std::clamp<qreal>(inBody.y() - scroller->height() / 2, 0, maxY));
    QTest::qWait(50);
    // Taken only after the scroll, because the scene position moves with contentY and an earlier
    // value would click the wrong place.
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window_, Qt::LeftButton, {}, centre);
    QTest::qWait(30);
  }

  // Puts `text` on the clipboard and pastes it into the focused import field with Ctrl+V.
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    // Focusing does not clear the field: the paste goes in at the cursor or replaces a selection
    // made just before. Call clearField() first to start from nothing.
    item("importField")->forceActiveFocus();
    QTest::keyClick(window_, Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(30);
  }
  void clearField() {
    item("importField")->forceActiveFocus();
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Delete);
  }

  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  QQuickItem* sheet_ = nullptr;
};

// A blueprint whose share code carries exactly `payloadBytes` bytes: the store's, with a preset
// of incompressible text of the length that gives that payload.
Nimbrel3DBlueprint blueprintWithPayload(std::int64_t payloadBytes) {
  // The compressed size cannot be computed from the preset's length, so each length from 0 to 1999
  // is tried and the first exact match wins. Every try restarts from the same blueprint and seed,
  // which makes the result the same on every run.
  for (std::size_t length = 0; length < 2000; ++length) {
    Nimbrel3DBlueprint b = testing::storeBlueprint();
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
      // A linear congruential generator that relies on unsigned wrap-around at 2^32. Its top byte
      // is used because the low bits repeat quickly. Modulo 90 maps it to the printable range '!'
      // to 'z': the first state is 87628868, its top byte is 5, and the first character is '&'.
      state = state * 1664525u + 1013904223u;
      b.presetID.push_back(static_cast<char>('!' + (state >> 24) % 90));
    }
    if (codec::encode(b).compressedBytes == payloadBytes) return b;
  }
  // ADD_FAILURE marks the test failed without returning, which a function with a return value
  // needs; the ASSERT macros work only in void functions.
  ADD_FAILURE() << "no preset gives " << payloadBytes << " payload bytes";
  return testing::storeBlueprint();
}

// Its title and nodes are set apart from the scene's own blueprint, so an import cannot be
// mistaken for what the sheet already held.
Nimbrel3DBlueprint friendsBlueprint() {
  Nimbrel3DBlueprint b = testing::blueprintWithNodes(5);
  b.title = "Friend's Overhang";
  return b;
}

TEST_F(BlueprintShareSheet, OpensWithTheScenesCodeItsSizeAndTheRoom) {
  // A payload of exactly 312 bytes lets the caption below be compared as a whole string.
  const Nimbrel3DBlueprint b = blueprintWithPayload(312);
  sheet_->setProperty("currentBlueprint", q(*writeBlueprintJson(b)));
  present();
  ASSERT_TRUE(isOpen());
  EXPECT_EQ(text("sheetTitle"), "3D Blueprint Share");
  EXPECT_EQ(sheet_->findChild<QQuickItem*>("shareSheetHost")->property("detent").toString(), "medium");
  EXPECT_EQ(text("blueprintTitle"), "Alpine Pitch 3840m · 3 Pitons");
  EXPECT_EQ(
      text("shareSizeCaption"),
      "Compact 312-byte share code — send by message or AirDrop so anyone can open your exact 3D setup.");
  EXPECT_EQ(text("shareCodeText"), q(codec::encode(b).shareCode));
  EXPECT_TRUE(text("roomCodeText").startsWith("TID-"));
  for (const char* name : {"shareCodeText", "roomCodeText", "importField"}) {
    // QFontInfo describes the font actually chosen, not the one requested, so a fallback to a
    // proportional family is caught here.
    const QFontInfo font(item(name)->property("font").value<QFont>());
    EXPECT_TRUE(font.fixedPitch()) << name << " is drawn in " << font.family().toStdString();
  }
  EXPECT_EQ(item("roomCodeText")->property("color").value<QColor>(), QColor("#64D2FF"));
  EXPECT_FALSE(item("loadButton")->isEnabled());
  EXPECT_FALSE(item("statusSection")->isVisible());
  EXPECT_TRUE(item("importField")->hasActiveFocus()) << "ready for Ctrl+V";

  // At the medium height the form is taller than the panel; the wheel scrolls it.
  auto* scroller = item("sheetBody")->parentItem()->parentItem();
  // Without overflow there would be nothing to scroll, and the wheel check below would prove
  // nothing.
  ASSERT_GT(scroller->property("contentHeight").toReal(), scroller->height());
  const QPointF over = scroller->mapToScene(QPointF(scroller->width() / 2, scroller->height() / 2));
  // One wheel notch is 120 units, so -240 is two notches down, which should increase contentY.
  QWheelEvent wheel(over, window_->mapToGlobal(over), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(window_, &wheel);
  QTest::qWait(300);
  EXPECT_GT(scroller->property("contentY").toReal(), 0);
}

TEST_F(BlueprintShareSheet, SpacesOnlyKeepLoadDisabled) {
  present();
  paste("      ");
  // The field keeps the spaces as typed; only the load rule disregards them, so one visible
  // character is enough to enable the button.
  EXPECT_EQ(text("importField"), "      ");
  EXPECT_FALSE(item("loadButton")->isEnabled());
  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_FALSE(item("statusSection")->isVisible()) << "Enter does nothing while loading is disabled";
  QTest::keyClick(window_, Qt::Key_X);
  EXPECT_TRUE(item("loadButton")->isEnabled());
}

TEST_F(BlueprintShareSheet, AWholeLinkLoadsOnceRecordsOneShareAndCloses) {
  const Nimbrel3DBlueprint theirs = friendsBlueprint();
  const std::string link = codec::encode(theirs).deepLinkURL;
  struct Way {
    const char* name;
    void (*load)(BlueprintShareSheet&);
  };
  const Way ways[] = {
      {"Load 3D Scene", [](BlueprintShareSheet& t) { t.click("loadButton"); }},
      {"Enter", [](BlueprintShareSheet& t) { QTest::keyClick(t.window_, Qt::Key_Return); }},
  };
  int loads = 0;
  // Both ways run on the same sheet, so the second pass also shows that it can be presented and
  // loaded again. Imports add up over the passes, while shares and the dismissed signal are
  // counted afresh in each.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    present();
    const auto shares = sharesRecorded();
    // The string form of the signal is needed because the sheet is known here only as a
    // QQuickItem, with no C++ member to point to.
    QSignalSpy dismissed(sheet_, SIGNAL(dismissed()));
    // The spaces and the line break around the link must not stop it from loading.
    paste("  " + q(link) + "\n");
    way.load(*this);
    QTest::qWait(400);
    ++loads;
    ASSERT_EQ(importedCount(), loads);
    // Compares the parsed blueprints, so the layout of the JSON text does not matter.
    EXPECT_EQ(readBlueprintJson(root_->property("importedJson").toList().back().toString().toStdString()),
              theirs);
    EXPECT_EQ(sharesRecorded(), shares + 1);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(dismissed.count(), 1);
    // The model keeps its banner after the sheet has closed, so it can still be read here.
    auto* model = sheet_->property("model").value<QObject*>();
    EXPECT_EQ(model->property("statusBanner").toString(), "Loaded \"Friend's Overhang\"!");
  }
}

TEST_F(BlueprintShareSheet, AWrongFingerprintShowsTheBannerAndItsCauseAndRecordsNothing) {
  std::string code = codec::encode(friendsBlueprint()).shareCode;
  // Swaps one character for one that is sure to differ: '0' becomes '1' and anything else becomes
  // '0'. The length stays the same, so only the fingerprint check should object.
  code[6] = code[6] == '0' ? '1' : '0';
  present();
  const auto shares = sharesRecorded();
  paste(q(code));
  click("loadButton");
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(item("statusSection")->isVisible());
  EXPECT_EQ(text("statusBanner"), "Invalid or incomplete NM3D share code.");
  EXPECT_EQ(item("statusBanner")->property("color").value<QColor>(), QColor("#64D2FF"));
  EXPECT_EQ(text("statusCause"),
            q(std::string(codec::failureDescription(ShareCodeFailure::fingerprintMismatch))));
  EXPECT_EQ(importedCount(), 0);
  EXPECT_EQ(sharesRecorded(), shares);
  EXPECT_EQ(text("importField"), q(code)) << "the field keeps the text";

  // Another cause replaces the first.
  clearField();
  // Cutting the code to 30 characters gives a different cause from the wrong fingerprint, which
  // shows that the old text was replaced and not left standing.
  paste(q(code.substr(0, 30)));
  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_EQ(text("statusCause"), q(std::string(codec::failureDescription(ShareCodeFailure::damagedCode))));
}

TEST_F(BlueprintShareSheet, ShareCodeCopiesAndRecordsEachPressInviteRecordsNone) {
  present();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Cleared first, so text left by an earlier test cannot pass for a copy made here.
  clipboard->clear();
  const auto shares = sharesRecorded();
  for (int press = 1; press <= 3; ++press) {
    click("shareCodeButton");
    EXPECT_EQ(sharesRecorded(), shares + press);
  }
  EXPECT_EQ(clipboard->text(), text("shareCodeText"));
  // The separate mouse selection exists only on some platforms, such as X11; elsewhere this check
  // is skipped.
  if (clipboard->supportsSelection()) {
    EXPECT_EQ(clipboard->text(QClipboard::Selection), text("shareCodeText"));
  }
  QQuickItem* note = item("shareCopiedNote");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->opacity(), 1.0);

  click("inviteButton");
  click("inviteButton");
  // Still three after two invites: only the share code button adds to the count.
  EXPECT_EQ(sharesRecorded(), shares + 3);
  auto* model = sheet_->property("model").value<QObject*>();
  EXPECT_TRUE(clipboard->text().startsWith("https://"));
  EXPECT_EQ(clipboard->text(), model->property("previewURL").toString());
  EXPECT_TRUE(clipboard->text().endsWith("/room/" + text("roomCodeText")));
  EXPECT_TRUE(item("inviteCopiedNote")->isVisible());

  QTest::qWait(2600);  // the notes fade 2 s after their last copy
  EXPECT_FALSE(note->isVisible());
  EXPECT_FALSE(item("inviteCopiedNote")->isVisible());
}

TEST_F(BlueprintShareSheet, A10MegabytePasteIsKeptWholeAndRefusedAtOnce) {
  present();
  // 10 << 20 is 10,485,760 characters, the total the note quotes below.
  QString huge(10 << 20, QChar('A'));
  const std::string code = codec::encode(friendsBlueprint()).shareCode;
  // Replaces as many characters as it inserts, so the length stays the same. The sound start must
  // not be enough to load, because the text is judged whole.
  huge.replace(0, qsizetype(code.size()), q(code));  // a sound code, at the start of 10 MB
  paste(huge);
  auto* model = sheet_->property("model").value<QObject*>();
  EXPECT_EQ(model->property("importText").toString().size(), huge.size());
  // The field shows only the first fieldLimit characters while the model holds them all, so
  // loading has to read the model and not the field.
  EXPECT_EQ(text("importField"), huge.left(model->property("fieldLimit").toInt()));
  EXPECT_EQ(text("importFieldNote"), "Showing the first 32,768 of 10,485,760 characters.");
  EXPECT_TRUE(item("loadButton")->isEnabled());

  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_EQ(text("statusBanner"), "Invalid or incomplete NM3D share code.");
  EXPECT_EQ(text("statusCause"), q(std::string(codec::failureDescription(ShareCodeFailure::notAShareCode))));
  EXPECT_EQ(model->property("importText").toString().size(), huge.size()) << "kept after the failure";
  EXPECT_EQ(importedCount(), 0);

  // Select all and paste a code: the whole 10 MB goes, not just what the field showed.
  QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
  paste(q(code));
  EXPECT_EQ(model->property("importText").toString(), q(code));
  EXPECT_FALSE(item("importFieldNote")->isVisible());
  QTest::keyClick(window_, Qt::Key_Return);
  // No wait is needed after Enter: the import is reported while the key press is being handled.
  EXPECT_EQ(importedCount(), 1);
}

TEST_F(BlueprintShareSheet, KeysStayInTheSheetAndEscapeClosesFromTheField) {
  present();
  QTest::keyClick(window_, Qt::Key_1);
  QTest::keyClick(window_, Qt::Key_Space);
  // F5 types no character, so only gameKeys could reveal that it got past the sheet.
  QTest::keyClick(window_, Qt::Key_F5);
  EXPECT_EQ(text("importField"), "1 ");
  EXPECT_EQ(root_->property("gameKeys").toInt(), 0) << "the game hears nothing while the sheet is open";

  // Tab moves on to "Load 3D Scene", which Enter presses.
  QTest::keyClick(window_, Qt::Key_Tab);
  EXPECT_TRUE(item("loadButton")->hasActiveFocus());
  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_EQ(text("statusBanner"), "Invalid or incomplete NM3D share code.");
  QTest::keyClick(window_, Qt::Key_Backtab);
  EXPECT_TRUE(item("importField")->hasActiveFocus());
  QTest::keyClick(window_, Qt::Key_Escape);
  // Focus returns with the closing of the sheet, so the closing animation is given time before
  // focus is checked.
  QTest::qWait(400);
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(root_->findChild<QQuickItem*>("game")->hasActiveFocus());
}

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
  // Made before the application and before any test reads the profile, so reads and writes land in
  // the scratch home; as the first local it is also destroyed last.
  nimbrel::testing::ScratchHome scratch;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
