// The hands-free voice sheet in a real window over a QML-made director: its first face, the speak
// button, a quick command that calls back once and closes, the card on the next opening, the
// listening face (for real, with a private PulseAudio microphone the test speaks into), and every
// way of closing that must leave the director alone.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtPlugin>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/util/symbol_glyphs.h"
#include "platform/voice/nimbrel_offline_voice_director.h"
#include "platform/voice/wav_speech_reader.h"
#include "private_pulse_audio.h"
#include "scratch_home.h"
#include "spoken_wav.h"

// Builds a window from inline QML for each test, works the sheet by clicks, keys and drags, and
// checks three things: what the sheet shows, which commands it handed out, and whether the
// director's state changed. Commands are gathered in a list on the root object, so a callback that
// fires twice shows up as a second entry. Most tests need no sound at all and set the director's
// state directly. The derived fixture starts a private sound server before the window and takes
// the window down first. Tests whose result depends on which microphone is found are skipped where
// the machine has sound devices.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace {

using nimbrel::NimbrelOfflineVoiceDirector;

// Cyan marks the speak symbol at rest; mint marks it while listening, and also colours the reply
// text.
const QColor kCyan("#64D2FF");
const QColor kMint("#66D4CF");
// The status line expected once the search for a microphone has ended without one.
constexpr const char* kTapHint = "Tap any quick command below to execute hands-free.";

class VoiceSheet : public ::testing::Test {
 public:
  void SetUp() override {
    // The kit's QML module is imported from the resources linked into the program, so the engine
    // has to look there.
    engine_.addImportPath("qrc:/");
    QQmlComponent component(&engine_);
    component.setData(R"(
      import QtQuick
      import NimbrelNextKit
      Window {
        width: 960; height: 680; color: "#2B3A4A"
        property var commands: []
        NimbrelOfflineVoiceDirector {
          id: director
          objectName: "director"
          appID: "com.nimbrel.tidewatch"
          domain: "cragline"
        }
        Item {
          objectName: "game"
          anchors.fill: parent
          focus: true
          NimbrelHandsFreeVoiceSheet {
            objectName: "sheet"
            director: director
            onCommand: (resolution) => { commands = commands.concat([resolution]) }
          }
        }
      })",
                      QUrl("memory:/voice_sheet.qml"));
    // Loading may finish later, so it is given up to 100 x 20 ms, about 2 s. If the component is
    // still not ready, create() gives null and the assertion below prints the reason.
    for (int i = 0; i < 100 && component.isLoading(); ++i) QTest::qWait(20);
    root_.reset(component.create());
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    sheet_ = root_->findChild<QQuickItem*>("sheet");
    director_ = root_->findChild<NimbrelOfflineVoiceDirector*>("director");
    ASSERT_TRUE(sheet_ && director_);
    // Focus starts on the item around the sheet, not in the sheet, so the Escape test shows that
    // an opened sheet gets the key without a click first.
    root_->findChild<QQuickItem*>("game")->forceActiveFocus();
  }

  // Searches the visual tree: the chips a Repeater makes are items of the grid, not QObject
  // children of anything.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    // Depth first, an item before its children; the first match wins, and a missing name gives
    // null.
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
      if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const QString& name) const { return findItem(sheet_, name); }
  // The item must exist: a missing name is not checked for here.
  QString text(const char* name) const { return item(name)->property("text").toString(); }
  bool isOpen() const { return sheet_->property("isOpen").toBool(); }
  // Presents the sheet and waits until the panel rests on the window's bottom edge at its height.
  void present(const char* detent = nullptr) {
    QMetaObject::invokeMethod(sheet_, "present");
    if (detent) sheet_->setProperty("detent", detent);
    waitForRest();
  }
  void waitForRest() {
    QQuickItem* panel = sheet_->findChild<QQuickItem*>("sheetPanel");
    // In the 680 px window the large panel is 612 px high and every other detent counts as half,
    // 340 px. Height alone is not enough, since a panel can have its full height while still
    // sliding in, so the bottom edge is compared as well.
    const qreal target = std::round(window_->height() * (sheet_->property("detent") == "large" ? 0.9 : 0.5));
    // A bound on waiting for the animation, generous for a busy machine; not a measure of its speed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return std::abs(panel->height() - target) < 0.5 &&
                 std::abs(panel->y() + panel->height() - window_->height()) < 0.5;
        },
        30000));
    QTest::qWait(50);
  }
  // Scene coordinates are what the window's mouse events take. The item must be on screen for a
  // click there to reach it.
  QPoint centreOf(const QString& name) const {
    QQuickItem* target = item(name);
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  }
  // The pause gives whatever the click starts, such as a callback or the closing of the sheet,
  // time to happen before the caller checks.
  void click(const QString& name) {
    QTest::mouseClick(window_, Qt::LeftButton, {}, centreOf(name));
    QTest::qWait(450);
  }
  QVariantList commands() const { return root_->property("commands").toList(); }

  // The defaulted comparison covers all four fields, so one EXPECT_EQ shows that nothing in the
  // snapshot changed.
  struct DirectorState {
    bool listening;
    QString transcript, reply, status;
    bool operator==(const DirectorState&) const = default;
  };
  DirectorState directorState() const {
    return {director_->isListening(), director_->liveTranscript(), director_->lastReply(),
            director_->statusNote()};
  }

  // Pixels of `frame` inside `target` whose colour is close to `colour`.
  int pixelsNear(const QImage& frame, QQuickItem* target, const QColor& colour) const {
    // Item geometry is in logical pixels and the frame in device pixels, hence the factor dpr. The
    // target must lie inside the window, as the box is not clipped.
    const QRectF box = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    const qreal dpr = frame.devicePixelRatio();
    int count = 0;
    for (int y = int(box.top() * dpr); y < int(box.bottom() * dpr); ++y) {
      for (int x = int(box.left() * dpr); x < int(box.right() * dpr); ++x) {
        const QColor c = frame.pixelColor(x, y);
        // Each channel may be off by up to 39. For mint (102, 212, 207) red may run from 63 to
        // 141. Pure cyan (100, 210, 255) differs by 48 in blue, so it does not pass for mint, nor
        // mint for cyan.
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40)
          ++count;
      }
    }
    return count;
  }

  // For a look by eye: with NIMBREL_VOICE_SHEET_SCREENSHOTS=folder, keeps `frame` there as `name`.
  static void keepForALook(const QImage& frame, const char* name) {
    const QString folder = qEnvironmentVariable("NIMBREL_VOICE_SHEET_SCREENSHOTS");
    // The folder must already exist, since saving does not create it. A failed save does not fail
    // the test.
    if (!folder.isEmpty()) frame.save(folder + "/" + name);
  }

  QQmlEngine engine_;
  // Declared after the engine, so the window is destroyed before the engine that runs it.
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  QQuickItem* sheet_ = nullptr;
  NimbrelOfflineVoiceDirector* director_ = nullptr;
};

TEST_F(VoiceSheet, FirstOpeningShowsTheReadyFaceAndTheDomainsChips) {
  present();
  ASSERT_TRUE(isOpen());
  EXPECT_EQ(sheet_->findChild<QQuickItem*>("sheetTitle")->property("text").toString(), "Hands-Free Voice");
  // Half of the 680 px window.
  EXPECT_NEAR(sheet_->findChild<QQuickItem*>("sheetPanel")->height(), 340, 1) << "opens at the medium height";
  EXPECT_FALSE(item("voiceTranscriptCard")->isVisible()) << "no card before the first phrase";
  EXPECT_EQ(text("voiceStatusText"), "100% On-Device Voice Ready");
  QQuickItem* symbol = item("voiceSpeakSymbol");
  EXPECT_EQ(symbol->property("name").toString(), "mic.circle.fill");
  // The code point is narrowed to one UTF-16 unit, so this comparison suits glyphs below U+10000.
  EXPECT_EQ(item("voiceSpeakGlyph")->property("text").toString(),
            QString(QChar(char16_t(nimbrel::symbolGlyph("mic.circle.fill")))));
  EXPECT_EQ(symbol->property("color").value<QColor>(), kCyan);
  EXPECT_EQ(text("voiceSpeakLabel"), "Tap to Speak Hands-Free");
  for (const char* chip : {"Lock belay", "Drop piton anchor", "Haul supply pack", "Test storm gust"}) {
    EXPECT_NE(item(QString("voiceChip:") + chip), nullptr) << chip;
  }
  // The chips sit two to a row, in order.
  EXPECT_EQ(item("voiceChip:Lock belay")->y(), item("voiceChip:Drop piton anchor")->y());
  EXPECT_LT(item("voiceChip:Lock belay")->x(), item("voiceChip:Drop piton anchor")->x());
  EXPECT_GT(item("voiceChip:Haul supply pack")->y(), item("voiceChip:Lock belay")->y());
  EXPECT_EQ(item("voiceChip:Haul supply pack")->x(), item("voiceChip:Lock belay")->x());

  // The symbol is drawn: a cyan disc with the microphone cut out of it.
  const QImage frame = window_->grabWindow();
  // The properties checked above cannot tell whether anything was painted, so pixels are counted.
  // The numbers are lower bounds, which leaves room for differences in font rendering.
  EXPECT_GT(pixelsNear(frame, symbol, kCyan), 1500);
  EXPECT_GT(pixelsNear(frame, item("voiceSpeakGlyph"), QColor("#1B1E25")), 150);
}

// On Linux the ALSA devices appear under /dev/snd, so the folder's presence is taken as the sign
// of a sound card.
bool machineHasSoundCards() {
  return std::filesystem::exists("/dev/snd");
}

TEST_F(VoiceSheet, TheSpeakButtonChangesOnlyTheStatusLine) {
  if (machineHasSoundCards()) GTEST_SKIP() << "this machine has sound cards, so a microphone";
  present();
  // Taken after opening and before the click, so that any difference comes from the button.
  const DirectorState before = directorState();
  click("voiceSpeakButton");
  // The search for a microphone ends without one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !director_->listener()->isRunning(); }, 20000));
  EXPECT_EQ(text("voiceStatusText"), kTapHint);
  EXPECT_EQ(text("voiceSpeakLabel"), "Tap to Speak Hands-Free");
  EXPECT_EQ(item("voiceSpeakSymbol")->property("name").toString(), "mic.circle.fill");
  EXPECT_FALSE(director_->isListening());
  EXPECT_EQ(director_->liveTranscript(), before.transcript);
  EXPECT_EQ(director_->lastReply(), before.reply);
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(commands().isEmpty());
}

TEST_F(VoiceSheet, AQuickCommandCallsBackOnceClosesSpeaksNothingAndShowsOnTheNextOpening) {
  // The large panel is 612 px high against 340 px, which gives more room for the second chip row
  // that the click has to hit.
  present("large");
  click("voiceChip:Haul supply pack");
  // Must stop the test on failure, because front() needs an entry.
  ASSERT_EQ(commands().size(), 1);
  const QVariantMap resolution = commands().front().toMap();
  EXPECT_EQ(resolution.value("actionID").toString(), "haul_pack");
  EXPECT_EQ(resolution.value("transcript").toString(), "Haul supply pack");
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(director_->synthesizer(), nullptr) << "nothing was spoken";

  // The phrase ran while the sheet was closing, so the card is checked on a new opening. That
  // opening must not run the command again: the count is still 1 below.
  present();
  QQuickItem* card = item("voiceTranscriptCard");
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(text("voiceTranscriptText"), "You said: \"Haul supply pack\"");
  EXPECT_EQ(text("voiceReplyText"), "Hauling fragile expedition gear pack up the cliff line.");
  EXPECT_EQ(item("voiceReplyText")->property("color").value<QColor>(), kMint);
  EXPECT_TRUE(text("voiceStatusText").startsWith("Executed offline in "));
  const QImage frame = window_->grabWindow();
  EXPECT_GT(pixelsNear(frame, item("voiceReplyText"), kMint), 40) << "the reply is drawn in mint";
  EXPECT_EQ(commands().size(), 1);

  keepForALook(frame, "voice-sheet-medium.png");
  if (qEnvironmentVariableIsSet("NIMBREL_VOICE_SHEET_SCREENSHOTS")) {
    // Changes the height, so it comes after every check.
    sheet_->setProperty("detent", "large");
    waitForRest();
    keepForALook(window_->grabWindow(), "voice-sheet-large.png");
  }
}

TEST_F(VoiceSheet, DoneStopsListeningAndLeavesTheRestAlone) {
  // Gives the director a transcript and a reply, so that closing would have something to lose.
  director_->executePhrase("Lock belay", false);
  // Set directly, without the speak button, so the listening face can be tested with no
  // microphone.
  director_->setListening(true);
  present();
  // The listening face.
  EXPECT_EQ(item("voiceSpeakSymbol")->property("name").toString(), "waveform.circle.fill");
  EXPECT_EQ(item("voiceSpeakSymbol")->property("color").value<QColor>(), kMint);
  EXPECT_EQ(text("voiceSpeakLabel"), "Listening Offline... Tap to Stop");

  // The snapshot is taken after opening and only its listening flag is turned off. Any other field
  // that "Done" changes makes the comparison fail.
  DirectorState expected = directorState();
  expected.listening = false;
  click("sheetDoneButton");
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(directorState(), expected);
  EXPECT_TRUE(commands().isEmpty());
}

TEST_F(VoiceSheet, ClosingByEscapeOrDraggingDownLeavesTheDirectorUntouched) {
  director_->executePhrase("Test storm gust", false);
  director_->setListening(true);
  const DirectorState before = directorState();

  present();
  QTest::keyClick(window_, Qt::Key_Escape);
  QTest::qWait(450);
  EXPECT_FALSE(isOpen());
  // Unlike "Done", Escape leaves listening on: the snapshot holds listening = true and must match
  // whole.
  EXPECT_EQ(directorState(), before);

  present();
  const QPoint from = sheet_->findChild<QQuickItem*>("sheetHandle")->mapToScene(QPointF(40, 10)).toPoint();
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  // Ten moves of 28 px make a drag of 280 px, about four fifths of the 340 px panel. Small steps
  // with pauses look like a hand's drag rather than one jump.
  for (int i = 1; i <= 10; ++i) {
    QTest::mouseMove(window_, from + QPoint(0, 28 * i));
    QTest::qWait(10);
  }
  QTest::mouseRelease(window_, Qt::LeftButton, {}, from + QPoint(0, 280));
  QTest::qWait(450);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(directorState(), before);
}

// The speak button with a microphone: the listening face, a spoken command handed on like a
// chip's, and a second tap that stops.
class VoiceSheetListening : public VoiceSheet {
 protected:
  // The sound server must be running before the base class makes the window and its director. A
  // skip leaves before anything is created, so the pointers stay null, and TearDown runs all the
  // same.
  void SetUp() override {
    if (machineHasSoundCards())
      GTEST_SKIP() << "this machine has sound cards; the default microphone is not ours";
    pulse_ = std::make_unique<nimbrel::testing::PrivatePulseAudio>();
    ASSERT_TRUE(pulse_->running()) << pulse_->error();
    // The process id keeps test programs running at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("nimbrel-voice-sheet-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    VoiceSheet::SetUp();
  }
  void TearDown() override {
    // The window and its director go while the sound server they speak to is still there.
    if (director_) {
      // A reply to the spoken command may still be playing; it is given up to 30 s to end before
      // the window goes.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !director_->isIgnoringOwnReply(); }, 30000));
    }
    // Members of a derived class are destroyed before those of its base, so without these resets
    // the sound server would go first and the window after it.
    root_.reset();
    pulse_.reset();
    std::error_code ec;
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::filesystem::remove_all(folder_, ec);
  }

  std::unique_ptr<nimbrel::testing::PrivatePulseAudio> pulse_;
  std::filesystem::path folder_;
};

TEST_F(VoiceSheetListening, ShowsTheListeningFaceAndHandsASpokenCommandOn) {
  const std::filesystem::path fifo = folder_ / "microphone.fifo";
  // The microphone has to exist before the speak button is pressed, because the press starts the
  // search for one. A negative result means that it could not be added.
  ASSERT_GE(pulse_->addPipeSource(fifo), 0) << pulse_->error();
  present();
  click("voiceSpeakButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return director_->isListening(); }, 20000))
      << text("voiceStatusText").toStdString();
  QTest::qWait(50);
  QQuickItem* symbol = item("voiceSpeakSymbol");
  EXPECT_EQ(symbol->property("name").toString(), "waveform.circle.fill");
  EXPECT_EQ(symbol->property("color").value<QColor>(), kMint);
  EXPECT_EQ(text("voiceSpeakLabel"), "Listening Offline... Tap to Stop");
  EXPECT_EQ(text("voiceStatusText"), QString::fromUtf8(NimbrelOfflineVoiceDirector::kListeningStatus));
  EXPECT_GT(pixelsNear(window_->grabWindow(), symbol, kMint), 1500) << "the disc is drawn in mint";

  std::string error;
  const auto speech =
      nimbrel::readWavAsSpeech(nimbrel::testing::spokenWav(folder_, "Haul supply pack").string(), &error);
  ASSERT_TRUE(speech) << error;
  // Created only once the director is listening, so the phrase is not spoken before anyone hears
  // it. Quiet is put around it on both sides.
  nimbrel::testing::PipeTalker talker(fifo, nimbrel::testing::withQuietAround(*speech, 1.0, 1.5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !commands().isEmpty(); }, 20000)) << "the command was not heard";
  EXPECT_TRUE(talker.finish());
  // Leaves time for a second callback, which the count below would then show.
  QTest::qWait(300);
  ASSERT_EQ(commands().size(), 1);
  EXPECT_EQ(commands().front().toMap().value("actionID").toString(), "haul_pack");
  EXPECT_TRUE(isOpen()) << "a spoken command leaves the sheet open for the next one";
  EXPECT_TRUE(item("voiceTranscriptCard")->isVisible());
  EXPECT_EQ(text("voiceTranscriptText"), "You said: \"Haul supply pack\"");
  keepForALook(window_->grabWindow(), "voice-sheet-listening.png");

  click("voiceSpeakButton");  // "Tap to Stop"
  EXPECT_FALSE(director_->isListening());
  // Both must be off: the director's flag, which the sheet shows, and the listener that does the
  // work.
  EXPECT_FALSE(director_->listener()->isRunning());
  EXPECT_EQ(text("voiceSpeakLabel"), "Tap to Speak Hands-Free");
  EXPECT_EQ(item("voiceSpeakSymbol")->property("name").toString(), "mic.circle.fill");
  // Stopping must not hand on another command.
  EXPECT_EQ(commands().size(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first, so the scratch home is in place before the application starts and is removed
  // only after it has ended.
  nimbrel::testing::ScratchHome home;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
