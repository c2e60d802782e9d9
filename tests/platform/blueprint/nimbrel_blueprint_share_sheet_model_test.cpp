// The share sheet's logic without a window: what it shows for the current scene, when "Load 3D
// Scene" is enabled, what an import does on success and on each kind of failure, and what the
// share buttons copy and record.
#include "platform/blueprint/nimbrel_blueprint_share_sheet_model.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <string>

#include "core/blueprint/blueprint_fixtures.h"
#include "core/blueprint/nimbrel_cloudflare_room_link.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/base64.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "scratch_home.h"

namespace nimbrel {
namespace {

namespace codec = NimbrelUGCShareCodec;
using Model = NimbrelBlueprintShareSheetModel;
using testing::storeBlueprint;

// Reads the portfolio graph that the tests in this process share, so callers take the count before
// acting and compare the difference, not an absolute total.
std::int64_t sharesRecorded() {
  return NimbrelPortfolioGraph::shared().currentProfile().sharedBlueprintCount;
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// A blueprint of a friend's scene, different from the one the sheet shares.
Nimbrel3DBlueprint friendsBlueprint() {
  // The title carries quotes, which JSON has to escape, and a literal "%1", which a later
  // QString::arg pass would replace. The load test expects both to reach the banner unchanged.
  Nimbrel3DBlueprint b = testing::blueprintWithNodes(4);
  b.title = "Friend's \"Overhang\" %1";
  return b;
}

TEST(ShareSheetModel, ShowsTheCurrentScenesCodeAndInvite) {
  const Nimbrel3DBlueprint b = storeBlueprint();
  const auto package = codec::encode(b);
  const auto invite = NimbrelCloudflareRoomLink::makeInvite("Tid", b);
  const std::string json = *writeBlueprintJson(b);

  // Made in C++ from the values, and as QML makes it, from the app's raw value and the JSON.
  Model direct(NimbrelAppID::tidewatch, b);
  // Goes through the setters one at a time, as property bindings do: nothing is ready at first,
  // and both inputs are in place before the loop below.
  Model fromQml;
  EXPECT_FALSE(fromQml.ready());
  fromQml.setCurrentBlueprint(q(json));
  fromQml.setAppID("com.nimbrel.tidewatch");
  for (const Model* m : {&direct, &fromQml}) {
    EXPECT_TRUE(m->ready());
    EXPECT_EQ(m->appID(), "com.nimbrel.tidewatch");
    EXPECT_EQ(m->currentBlueprint(), q(json));
    EXPECT_EQ(m->title(), "Alpine Pitch 3840m · 3 Pitons");
    EXPECT_EQ(m->shareCode(), q(package.shareCode));
    EXPECT_EQ(m->deepLinkURL(), q(package.deepLinkURL));
    EXPECT_EQ(m->compressedBytes(), package.compressedBytes);
    EXPECT_EQ(m->sizeCaption(),
              QString("Compact %1-byte share code — send by message or AirDrop so anyone can "
                      "open your exact 3D setup.")
                  .arg(package.compressedBytes));
    EXPECT_EQ(m->roomCode(), q(invite.roomCode));
    // The expected invite was made with the prefix "Tid"; this pins that the room code carries it
    // in upper case.
    EXPECT_TRUE(m->roomCode().startsWith("TID-"));
    EXPECT_EQ(m->previewURL(), q(invite.previewURL));
    EXPECT_EQ(m->importText(), "");
    EXPECT_FALSE(m->canLoad());
    EXPECT_EQ(m->statusBanner(), "");
  }

  // The inputs are fixed once given.
  fromQml.setAppID("com.nimbrel.emberforge");
  // This scene differs from the first, so a setter that accepted it would change the share code
  // compared below.
  fromQml.setCurrentBlueprint(q(*writeBlueprintJson(friendsBlueprint())));
  EXPECT_EQ(fromQml.appID(), "com.nimbrel.tidewatch");
  EXPECT_EQ(fromQml.shareCode(), q(package.shareCode));
  EXPECT_EQ(fromQml.roomCode(), q(invite.roomCode));
}

TEST(ShareSheetModel, UnreadableInputsLeaveNothingToShare) {
  Model m;
  m.setAppID("com.nimbrel.nosuchapp");
  // The JSON is well formed but holds only a title, so parsing it is not enough to make a
  // blueprint.
  m.setCurrentBlueprint("{\"title\":\"half a blueprint\"}");
  EXPECT_FALSE(m.ready());
  EXPECT_EQ(m.shareCode(), "");
  EXPECT_EQ(m.roomCode(), "");
  const auto before = sharesRecorded();
  EXPECT_FALSE(m.share());
  EXPECT_FALSE(m.shareInvite());
  EXPECT_EQ(sharesRecorded(), before);
}

TEST(ShareSheetModel, LoadIsEnabledOnlyWhenTheTrimmedTextIsNotEmpty) {
  // The fourth row is blank without a single ASCII space and still has to count as empty. The last
  // row's character takes two UTF-16 units, neither of which may be taken for white space.
  const std::pair<QString, bool> cases[] = {
      {"", false},
      {"    ", false},
      {" \n\t\r\n ", false},
      {QString::fromUtf8("\u3000\u2028\u00a0\u0085"), false},  // ideographic space, line separator, ...
      {"x", true},
      {"   NM3D-   ", true},
      {QString::fromUtf8("  \U0001F9D7  "), true},  // a character outside the Basic Multilingual Plane
  };
  // One model takes all the rows in order, because the signal count below depends on the sequence
  // of states.
  Model m(NimbrelAppID::tidewatch, storeBlueprint());
  QSignalSpy changes(&m, &Model::canLoadChanged);
  for (const auto& [text, enabled] : cases) {
    m.setImportText(text);
    EXPECT_EQ(m.canLoad(), enabled) << text.toStdString();
  }
  // The four blank rows match the starting state, "x" enables the load, and the two rows after it
  // keep it enabled: one change in seven texts.
  EXPECT_EQ(changes.count(), 1) << "notified only on a real change";

  // Nothing happens when a press reaches a disabled load.
  const auto before = sharesRecorded();
  // The last row left the load enabled, so this disables it again. The empty banner separates
  // "nothing to load" from a failed import.
  m.setImportText("   ");
  EXPECT_FALSE(m.load());
  EXPECT_EQ(m.statusBanner(), "");
  EXPECT_EQ(sharesRecorded(), before);
}

TEST(ShareSheetModel, AWholeLinkLoadsOnceRecordsOneShareAndAsksToClose) {
  const Nimbrel3DBlueprint theirs = friendsBlueprint();
  Model m(NimbrelAppID::tidewatch, storeBlueprint());
  // A spy records only what is emitted after it is constructed, so both are set up before the
  // load.
  QSignalSpy imported(&m, &Model::imported);
  QSignalSpy dismiss(&m, &Model::dismissRequested);
  const auto before = sharesRecorded();

  // White space around the link and an extra parameter after it imitate text copied from a
  // message; the load has to find the code between them.
  m.setImportText(" \n" + q(codec::encode(theirs).deepLinkURL) + "&from=chat \n");
  EXPECT_TRUE(m.load());
  ASSERT_EQ(imported.count(), 1);
  // The signal's first argument is JSON text. Reading it back compares the blueprints by value.
  EXPECT_EQ(readBlueprintJson(imported.at(0).at(0).toString().toStdString()), theirs);
  EXPECT_EQ(dismiss.count(), 1);
  EXPECT_EQ(sharesRecorded(), before + 1);
  EXPECT_EQ(m.statusBanner(), QString::fromUtf8("Loaded \"Friend's \"Overhang\" %1\"!"));
  EXPECT_EQ(m.failureCause(), "");
  EXPECT_TRUE(NimbrelPortfolioGraph::shared().currentProfile().milestones.contains("shared_first_blueprint"));

  // The sheet is closing: a second press loads nothing more.
  EXPECT_FALSE(m.load());
  EXPECT_EQ(imported.count(), 1);
  EXPECT_EQ(sharesRecorded(), before + 1);
}

TEST(ShareSheetModel, FailedImportsShowTheBannerAndTheirCauseAndRecordNothing) {
  const std::string code = codec::encode(friendsBlueprint()).shareCode;
  std::string wrongDigit = code;
  // "NM3D-" fills indexes 0 to 4, so index 9 is the fifth character of the fingerprint. The
  // replacement always differs from the original and is still a digit, so the code keeps its form
  // and only the comparison fails.
  wrongDigit[9] = wrongDigit[9] == '0' ? '1' : '0';
  const std::string notBlueprintJson = R"({"schemaVersion":1})";
  // Assembled by the codec's own steps (fingerprint, zlib, unpadded URL-safe Base64), so each
  // check before the reading of the blueprint succeeds and the content alone is at fault.
  const std::string notBlueprint =
      "NM3D-" + codec::fingerprint(notBlueprintJson) + "-" +
      base64Encode(*codec::zlibCompress({reinterpret_cast<const std::uint8_t*>(notBlueprintJson.data()),
                                         notBlueprintJson.size()}),
                   Base64Alphabet::urlSafe, false);
  QString huge(10 << 20, QChar('A'));
  // Overwrites the front, so the length stays 10 << 20 = 10,485,760. The letters that follow are
  // valid Base64 too, so no foreign character marks where the code ends.
  huge.replace(0, int(code.size()), q(code));  // a sound code, buried in 10 MB

  // The last row passes its length, 5 + 2 + 1 + 2 = 10 characters, and puts non-Base64 characters
  // in both parts after the prefix.
  const std::pair<QString, ShareCodeFailure> cases[] = {
      {"hello, want to climb?", ShareCodeFailure::notAShareCode},
      {q(code.substr(0, code.size() - 5)), ShareCodeFailure::damagedCode},
      {q(wrongDigit), ShareCodeFailure::fingerprintMismatch},
      {q(notBlueprint), ShareCodeFailure::notABlueprint},
      {huge, ShareCodeFailure::notAShareCode},
      {QString::fromLatin1("NM3D-\xff\xfe-\x01\x02", 10), ShareCodeFailure::damagedCode},
  };
  // The same model takes every bad text in turn: unlike a success, a failure must leave it ready
  // for another try.
  Model m(NimbrelAppID::tidewatch, storeBlueprint());
  QSignalSpy imported(&m, &Model::imported);
  QSignalSpy dismiss(&m, &Model::dismissRequested);
  const auto before = sharesRecorded();
  for (const auto& [text, cause] : cases) {
    // Cut to 60 characters so that the 10 MB row does not flood a failure message.
    SCOPED_TRACE(text.left(60).toStdString());
    m.setImportText(text);
    EXPECT_FALSE(m.load());
    EXPECT_EQ(m.statusBanner(), "Invalid or incomplete NM3D share code.");
    EXPECT_EQ(m.failureCause(), q(std::string(codec::failureDescription(cause))));
    EXPECT_EQ(m.importText(), text) << "the field keeps what was pasted";
  }
  EXPECT_EQ(imported.count(), 0);
  EXPECT_EQ(dismiss.count(), 0);
  EXPECT_EQ(sharesRecorded(), before);

  // A good code after a bad one loads, and the cause goes away.
  m.setImportText(q(code));
  // This is the code the damaged rows were derived from, so their failures came from the damage.
  EXPECT_TRUE(m.load());
  EXPECT_EQ(m.failureCause(), "");
}

TEST(ShareSheetModel, LongTextsAreKeptWholeAndShownInPart) {
  const int limit = Model::fieldLimit();
  Model m(NimbrelAppID::tidewatch, storeBlueprint());
  QClipboard* clipboard = QGuiApplication::clipboard();

  const QString huge(10 << 20, QChar('x'));
  clipboard->setText(huge);
  // The arguments are the start and end of the selection, and the result is the new cursor
  // position, held to what the field can show.
  EXPECT_EQ(m.paste(0, 0), limit) << "the cursor stops at the field's end";
  EXPECT_EQ(m.importText().size(), huge.size());
  EXPECT_EQ(m.fieldText(), huge.left(limit));
  EXPECT_EQ(m.fieldNote(), "Showing the first 32,768 of 10,485,760 characters.");

  // The field's own text coming back unchanged keeps the whole; a typed edit replaces it.
  m.editField(m.fieldText());
  EXPECT_EQ(m.importText().size(), huge.size());
  clipboard->setText("AB");
  // Replaces the ten characters from 10 to 19 with two: the cursor lands at 10 + 2 = 12, and the
  // whole text shrinks by 8.
  EXPECT_EQ(m.paste(10, 20), 12);
  EXPECT_EQ(m.importText().size(), huge.size() - 8) << "a paste inside the shown part keeps the rest";
  EXPECT_EQ(m.importText().mid(8, 6), "xxABxx");
  const QString shortened = m.fieldText().left(100);
  // These 100 characters differ from the shown part, so they count as an edit and the hidden
  // remainder goes as well.
  m.editField(shortened);
  EXPECT_EQ(m.importText(), shortened);
  EXPECT_EQ(m.fieldNote(), "");

  // A selection reaching the end of a field that shows part of the text replaces all of it.
  clipboard->setText(huge);
  // The text is 100 characters long here, so this selection covers all of it and the huge text is
  // back for the next step.
  m.paste(0, 100);
  clipboard->setText("NM3D-");
  // The user has selected everything visible. If the hidden remainder stayed, the pasted code
  // would be followed by millions of stray characters.
  EXPECT_EQ(m.paste(0, limit), 5);
  EXPECT_EQ(m.importText(), "NM3D-");

  // The shown part never ends inside a surrogate pair.
  QString astral(limit - 1, QChar('y'));
  // The character's two units sit at limit - 1 and limit, so a plain cut at the limit would keep
  // only the first half. The shown part therefore ends one unit early.
  astral += QString::fromUtf8("\U0001F9D7") + "tail";
  m.setImportText(astral);
  EXPECT_EQ(m.fieldText().size(), limit - 1);
  EXPECT_FALSE(m.fieldText().back().isHighSurrogate());
}

TEST(ShareSheetModel, ShareCodeCopiesAndRecordsPerPressInviteRecordsNone) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Other platforms may lack a primary selection, so the selection checks below run only where one
  // is supported.
  if (QGuiApplication::platformName() == "xcb") {
    EXPECT_TRUE(clipboard->supportsSelection()) << "X11 has a primary selection";
  }
  Model m(NimbrelAppID::tidewatch, storeBlueprint());
  const auto before = sharesRecorded();
  for (int press = 1; press <= 3; ++press) {
    EXPECT_TRUE(m.share());
    EXPECT_EQ(sharesRecorded(), before + press);
  }
  EXPECT_EQ(clipboard->text(QClipboard::Clipboard), m.shareCode());
  if (clipboard->supportsSelection()) {
    EXPECT_EQ(clipboard->text(QClipboard::Selection), m.shareCode());
  }

  EXPECT_TRUE(m.shareInvite());
  EXPECT_TRUE(m.shareInvite());
  // The three share presses count and the two invite presses add nothing, though each kind
  // replaces what the clipboard holds.
  EXPECT_EQ(sharesRecorded(), before + 3);
  EXPECT_EQ(clipboard->text(QClipboard::Clipboard), m.previewURL());
  if (clipboard->supportsSelection()) {
    EXPECT_EQ(clipboard->text(QClipboard::Selection), m.previewURL());
  }
}

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
  // Declared first, so it exists before any test touches the portfolio graph and is destroyed
  // after the application.
  nimbrel::testing::ScratchHome scratch;
  // The clipboard needs a running QGuiApplication, hence a main of its own here. Qt also removes
  // the options it knows from argv before GoogleTest reads the rest.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
