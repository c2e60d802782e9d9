// The director listening for real: a private PulseAudio server whose pipe source is the
// microphone the test speaks into (espeak-ng), the real listener and recogniser behind it, and
// spoken replies played into the server's null sink. A recording stands in for the microphone
// where the test needs the speech to arrive at a known moment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTest>
#include <QTextToSpeech>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/voice/nimbrel_offline_voice_director.h"
#include "platform/voice/wav_speech_reader.h"
#include "program_sound_server.h"
#include "spoken_wav.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testing::PipeTalker;

constexpr const char* kHaulReply = "Hauling fragile expedition gear pack up the cliff line.";

fs::path scratch() {
  static const fs::path dir =
      fs::temp_directory_path() / ("nimbrel-director-listen-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

bool matchesExecutedStatus(const QString& status) {
  static const QRegularExpression pattern("^Executed offline in \\d+\\.\\d\\d ms$");
  return pattern.match(status).hasMatch();
}

QString utf8(const char* text) {
  return QString::fromUtf8(text);
}

class DirectorListening : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse().running()) << pulse().error();
    director.setObjectName("director");
    QObject::connect(&director, &NimbrelOfflineVoiceDirector::isListeningChanged, &director,
                     [this] { log.push_back("isListening"); });
    QObject::connect(&director, &NimbrelOfflineVoiceDirector::statusNoteChanged, &director,
                     [this] { log.push_back("statusNote"); });
  }
  void TearDown() override {
    director.stopListening();
    if (module_ >= 0) pulse().unloadModule(module_);
    // A reply still being spoken would keep the speech engine past the director's end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !director.isIgnoringOwnReply(); }, 30000));
  }

  static testing::PrivatePulseAudio& pulse() { return testing::programSoundServer(); }
  static bool machineHasSoundCards() { return fs::exists("/dev/snd"); }

  // Plugs in a pipe-source microphone; its FIFO.
  fs::path plugInMicrophone() {
    const fs::path fifo = scratch() / ("microphone-" + std::to_string(++fifoCount_) + ".fifo");
    module_ = pulse().addPipeSource(fifo);
    EXPECT_GE(module_, 0) << pulse().error();
    return fifo;
  }
  void unplugMicrophone() {
    ASSERT_TRUE(pulse().unloadModule(module_)) << pulse().error();
    module_ = -1;
  }

  static fs::path haulSupplyPackWav() {
    const fs::path wav = testing::spokenWav(scratch(), "Haul supply pack");
    EXPECT_FALSE(wav.empty());
    return wav;
  }
  static std::vector<std::int16_t> haulSupplyPackSaidOnce() {
    std::string error;
    const auto speech = readWavAsSpeech(haulSupplyPackWav().string(), &error);
    EXPECT_TRUE(speech) << error;
    return speech ? testing::withQuietAround(*speech, 1.0, 1.5) : std::vector<std::int16_t>{};
  }

  NimbrelOfflineVoiceDirector director{NimbrelAppID::tidewatch, VoiceAppDomain::cragline};
  std::vector<std::string> log;  // isListening and statusNote notifications, in order
  std::vector<VoiceCommandResolution> resolved;
  NimbrelOfflineVoiceDirector::OnResolved record = [this](const VoiceCommandResolution& r) {
    resolved.push_back(r);
  };

 private:
  int module_ = -1;
  int fifoCount_ = 0;
};

TEST_F(DirectorListening, ASpokenCommandRunsWithItsReplyUntilTheMicrophoneIsUnplugged) {
  if (machineHasSoundCards())
    GTEST_SKIP() << "this machine has sound cards; the default microphone is not ours";
  const fs::path fifo = plugInMicrophone();
  const std::int64_t countBefore = NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted;

  director.startListening(record);
  // The microphone is looked for without blocking; the tap hint shows meanwhile.
  EXPECT_EQ(director.statusNote(), NimbrelOfflineVoiceDirector::kTapHintStatus);
  ASSERT_TRUE(QTest::qWaitFor([&] { return director.isListening(); }, 20000))
      << director.statusNote().toStdString();
  EXPECT_EQ(director.statusNote(), utf8(NimbrelOfflineVoiceDirector::kListeningStatus));
  EXPECT_EQ(log, (std::vector<std::string>{"statusNote", "isListening", "statusNote"}));

  PipeTalker talker(fifo, haulSupplyPackSaidOnce());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !resolved.empty(); }, 20000)) << "the command was not heard";
  EXPECT_TRUE(talker.finish());
  QTest::qWait(500);  // time for a second report, which must not come
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].actionID, "haul_pack");
  EXPECT_EQ(director.liveTranscript(), "Haul supply pack") << "shown as its chip reads";
  EXPECT_EQ(director.lastResolution(), resolved[0]);
  EXPECT_EQ(director.lastReply(), kHaulReply);
  EXPECT_TRUE(matchesExecutedStatus(director.statusNote())) << director.statusNote().toStdString();
  EXPECT_EQ(NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted, countBefore + 1);
  ASSERT_NE(director.synthesizer(), nullptr) << "the reply is spoken";
  EXPECT_TRUE(director.isListening());

  log.clear();
  unplugMicrophone();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !director.isListening(); }, 10000))
      << "listening goes on after the microphone went away";
  EXPECT_EQ(director.statusNote(), utf8(NimbrelOfflineVoiceDirector::kMicrophoneDisconnectedStatus));
  EXPECT_EQ(log, (std::vector<std::string>{"isListening", "statusNote"}));
  EXPECT_FALSE(director.listener()->isRunning());
  EXPECT_EQ(resolved.size(), 1u);
}

TEST_F(DirectorListening, StopListeningEndsTheCaptureAndTheListeningStatus) {
  if (machineHasSoundCards())
    GTEST_SKIP() << "this machine has sound cards; the default microphone is not ours";
  const fs::path fifo = plugInMicrophone();
  director.startListening(record);
  ASSERT_TRUE(QTest::qWaitFor([&] { return director.isListening(); }, 20000));

  director.stopListening();
  EXPECT_FALSE(director.isListening());
  EXPECT_FALSE(director.listener()->isRunning());
  EXPECT_EQ(director.statusNote(), NimbrelOfflineVoiceDirector::kTapHintStatus)
      << "no longer says it is listening";

  // Nothing hears a command said after that.
  PipeTalker talker(fifo, haulSupplyPackSaidOnce());
  EXPECT_TRUE(talker.finish());
  QTest::qWait(1000);
  EXPECT_TRUE(resolved.empty());
  EXPECT_EQ(director.liveTranscript(), "");
}

TEST_F(DirectorListening, PhrasesHeardWhileAReplyIsSpokenAreNotTakenForCommands) {
  // A recording stands in for the microphone: it is heard at once, while the reply still plays.
  director.setListeningRecording(QString::fromStdString(haulSupplyPackWav().string()));
  const QString reply =
      QStringLiteral("Hauling fragile expedition gear pack up the cliff line. ").repeated(3);
  // On a busy machine the engine may fall silent for a moment within a reply (it reports Ready, then
  // Speaking again); a phrase heard then is rightly a command. So the rule is checked on a reply
  // that the engine reported as sounding, without a break, from before listening began until the
  // recording had been heard (or a command ran).
  bool heardDuringReply = false;
  QString transcriptBefore;
  for (int attempt = 0; attempt < 3 && !heardDuringReply; ++attempt) {
    director.speak(reply);
    ASSERT_NE(director.synthesizer(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return director.synthesizer()->state() == QTextToSpeech::Speaking; }, 20000))
        << director.synthesizer()->errorString().toStdString();
    transcriptBefore = director.liveTranscript();
    int stateChanges = 0;
    const auto counter =
        QObject::connect(director.synthesizer(), &QTextToSpeech::stateChanged, &director, [&] {
          if (resolved.empty()) ++stateChanges;  // before any command ran
        });
    director.startListening(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !director.listener()->isRunning(); }, 20000));
    QObject::disconnect(counter);
    heardDuringReply = stateChanges == 0;
    if (!heardDuringReply) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !director.isIgnoringOwnReply(); }, 60000));
      resolved.clear();
    }
  }
  if (!heardDuringReply) GTEST_SKIP() << "the reply never sounded unbroken while the recording was heard";
  EXPECT_TRUE(director.isIgnoringOwnReply());
  EXPECT_TRUE(resolved.empty()) << "the reply's own words ran " << resolved.front().actionID;
  EXPECT_EQ(director.liveTranscript(), transcriptBefore);
  EXPECT_FALSE(director.isListening());
  EXPECT_EQ(director.statusNote(), utf8(NimbrelOfflineVoiceDirector::kRecordingEndedStatus));

  // Once the reply has ended and died away, the same recording is a command.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !director.isIgnoringOwnReply(); }, 60000));
  director.startListening(record);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !director.listener()->isRunning(); }, 20000));
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].actionID, "haul_pack");
  EXPECT_EQ(director.liveTranscript(), "Haul supply pack");
}

}  // namespace
}  // namespace nimbrel
