// The offline listener end to end: real GStreamer, real PocketSphinx, speech made by espeak-ng at
// test time, and for the microphone a private PulseAudio server whose source is a pipe the test
// speaks into.
#include "platform/voice/offline_keyword_listener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/voice/listening_phrases.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/voice/wav_speech_reader.h"
#include "private_pulse_audio.h"
#include "spoken_wav.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testing::PipeTalker;
using testing::PrivatePulseAudio;
using EndCause = OfflineKeywordListener::EndCause;

// Created on the first call and shared by the tests that follow, since a process may hold one
// QCoreApplication. The argument count and array are static because Qt keeps referring to them for
// as long as the application object lives.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_platform_voice";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// The process id in the folder name keeps two runs on one machine apart. The lambda initialises a
// static, so the folder is created once, on the first call.
fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("nimbrel-voice-test-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A phrase spoken by espeak-ng into a WAV file in the scratch folder.
fs::path speak(const std::string& text, const std::string& voice, int wordsPerMinute) {
  const fs::path path = testing::spokenWav(scratch(), text, voice, wordsPerMinute);
  // An EXPECT, because gtest's ASSERT macros return without a value and this function returns a
  // path. After a failure the caller still receives the empty path.
  EXPECT_FALSE(path.empty()) << "espeak-ng could not say " << text;
  return path;
}

// What one call of listenTo collected. The reason and cause mean something when ended is true;
// after a timeout they keep their defaults, and Failed as the default cannot pass for a normal end
// of file.
struct Heard {
  std::vector<std::pair<std::string, double>> phrases;
  bool opened = false;
  bool ended = false;
  QString reason;
  EndCause cause = EndCause::Failed;
};

// Runs the listener until it ends by itself, `until` holds after a report, or `timeoutMs`
// passes.
Heard listenTo(OfflineKeywordListener& listener, int timeoutMs,
               const std::function<bool(const Heard&)>& until = {}) {
  // The signals are connected here, after the caller has started the listener, so a signal emitted
  // before this point would be missed. The tests count on the listener reporting through the event
  // loop that runs below.
  Heard heard;
  QEventLoop loop;
  const auto check = [&] {
    if (until && until(heard)) loop.quit();
  };
  auto c0 = QObject::connect(&listener, &OfflineKeywordListener::sourceOpened, [&] {
    heard.opened = true;
    check();
  });
  auto c1 =
      QObject::connect(&listener, &OfflineKeywordListener::phraseDetected, [&](const QString& p, double t) {
        heard.phrases.emplace_back(p.toStdString(), t);
        check();
      });
  auto c2 =
      QObject::connect(&listener, &OfflineKeywordListener::ended, [&](const QString& reason, EndCause cause) {
        heard.ended = true;
        heard.reason = reason;
        heard.cause = cause;
        loop.quit();
      });
  // The loop is the timer's receiver, so a shot still pending when this function returns is
  // dropped along with the loop. Running out of time leaves ended false, which is how callers tell
  // it from a real end.
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  // The lambdas refer to locals of this call, while the listener lives on and is often listened to
  // again. Left connected, they would write into a dead stack frame.
  QObject::disconnect(c0);
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  return heard;
}

// Sends the heard phrase through the real parser, in the same domain the fixture takes its phrases
// from. Tests thus compare the action a phrase leads to, not its exact wording.
std::string actionOf(const std::string& phrase) {
  return NimbrelVoiceIntentParser::parse(phrase, VoiceAppDomain::cragline).actionID;
}

class OfflineKeywordListenerTest : public ::testing::Test {
 protected:
  // Event loops and queued signals need the application object. gtest constructs the fixture,
  // listener included, before it calls SetUp, so this is in place before a test body runs but
  // after the listener is built.
  void SetUp() override { app(); }
  OfflineKeywordListener listener{listeningPhrases(VoiceAppDomain::cragline)};
};

struct Command {
  const char* text;
  const char* action;
};
constexpr Command kQuickCommands[] = {{"Lock belay", "lock_belay"},
                                      {"Drop piton anchor", "place_piton"},
                                      {"Haul supply pack", "haul_pack"},
                                      {"Test storm gust", "trigger_gust"}};
// Voices the tuned thresholds hear every quick command in (see keyword_thresholds.cpp).
const std::pair<const char*, int> kVoices[] = {{"en-us+klatt2", 175}, {"en-us+klatt2", 210}, {"en-us", 210}};

// Three voices by four commands make twelve runs on one listener, so this also checks that it can
// be started again after ending by itself.
TEST_F(OfflineKeywordListenerTest, SpokenQuickCommandsResolveToTheirActions) {
  for (const auto& [voice, speed] : kVoices) {
    for (const auto& command : kQuickCommands) {
      SCOPED_TRACE(std::string(command.text) + " / " + voice + " / " + std::to_string(speed));
      const fs::path wav = speak(command.text, voice, speed);
      std::string error;
      const auto samples = readWavAsSpeech(wav.string(), &error);
      ASSERT_TRUE(samples) << error;
      // Counts 16000 samples to the second: 24000 samples are 1.5 s, and the detection time below
      // may then be at most 1.55 s.
      const double seconds = static_cast<double>(samples->size()) / 16000.0;

      QString reason;
      ASSERT_TRUE(listener.startWavFile(QString::fromStdString(wav.string()), &reason))
          << reason.toStdString();
      EXPECT_TRUE(listener.isRunning());
      const Heard heard = listenTo(listener, 30000);
      ASSERT_TRUE(heard.ended);
      EXPECT_TRUE(heard.opened);
      EXPECT_EQ(heard.cause, EndCause::EndOfFile);
      EXPECT_TRUE(heard.reason.isEmpty()) << heard.reason.toStdString();
      EXPECT_FALSE(listener.isRunning());
      // Exactly one report: a command detected twice would run its action twice.
      ASSERT_EQ(heard.phrases.size(), 1u);
      EXPECT_EQ(actionOf(heard.phrases[0].first), command.action) << heard.phrases[0].first;
      EXPECT_GT(heard.phrases[0].second, 0.2);
      EXPECT_LE(heard.phrases[0].second, seconds + 0.05);
    }
  }
}

TEST_F(OfflineKeywordListenerTest, SixtySecondsOfSilenceOrWhiteNoiseHearNothing) {
  constexpr int kRate = 16000;
  std::vector<std::int16_t> silence(60 * kRate, 0);
  // The fixed seed makes the generator repeat its sequence, so a failure can be reproduced.
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 6000.0f);
  std::vector<std::int16_t> white(silence.size());
  // Converting a float outside the 16-bit range to an integer is undefined, hence the clamp first.
  // With a deviation of 6000 the limits lie about 5.5 deviations out, so few samples, if any, are
  // cut.
  for (auto& s : white) s = static_cast<std::int16_t>(std::clamp(noise(random), -32768.0f, 32767.0f));
  testing::writePcm16Wav(scratch() / "silence.wav", silence, kRate);
  testing::writePcm16Wav(scratch() / "white.wav", white, kRate);
  for (const char* name : {"silence.wav", "white.wav"}) {
    SCOPED_TRACE(name);
    QString reason;
    ASSERT_TRUE(listener.startWavFile(QString::fromStdString((scratch() / name).string()), &reason));
    const Heard heard = listenTo(listener, 120000);
    ASSERT_TRUE(heard.ended);
    EXPECT_TRUE(heard.reason.isEmpty()) << heard.reason.toStdString();
    // gtest evaluates the streamed message when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(heard.phrases.empty())
        << heard.phrases.front().first << " at " << heard.phrases.front().second;
  }
}

TEST_F(OfflineKeywordListenerTest, BadWavFilesAreRefusedWithTheirReason) {
  const auto write = [](const char* name, const std::string& bytes) {
    const fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // The bad files are made from a good one by changing single header bytes, so each differs from a
  // valid file in a known way. The offsets hold for a WAV file whose format chunk comes first. Its
  // fields are little-endian, so values below 256 need just their low byte changed.
  std::ifstream good(speak("Lock belay", "en-us", 175), std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  std::string asFloat = wav;
  asFloat[20] = 3;  // format tag
  asFloat[34] = 32;
  std::string as24 = wav;
  as24[34] = 24;
  // Three bytes are one 24-bit mono sample, which keeps the frame size consistent with the sample
  // size.
  as24[32] = 3;  // frame size
  // The files are written while this array is initialised, before the loop starts. The truncated
  // one keeps a header that announces the full length over half the bytes, and missing.wav is not
  // written at all.
  const std::pair<fs::path, const char*> cases[] = {
      {write("text.wav", "just some text, no audio at all"), "not a WAV file"},
      {write("truncated.wav", wav.substr(0, wav.size() / 2)), "truncated WAV file"},
      {write("float.wav", asFloat), "32-bit floating-point samples"},
      {write("pcm24.wav", as24), "24-bit PCM"},
      {scratch() / "missing.wav", "cannot open"},
  };
  for (const auto& [path, expected] : cases) {
    QString reason;
    EXPECT_FALSE(listener.startWavFile(QString::fromStdString(path.string()), &reason)) << path;
    EXPECT_TRUE(reason.contains(QString::fromUtf8(expected))) << reason.toStdString();
    EXPECT_FALSE(listener.isRunning());
  }
}

TEST_F(OfflineKeywordListenerTest, MissingModelIsReportedBeforeListening) {
  ::setenv("NIMBREL_VOICE_MODEL_DIR", (scratch() / "no-model").c_str(), 1);
  QString reason;
  // EXPECT rather than ASSERT throughout, so that a failure still reaches the line that unsets the
  // variable. Otherwise later tests in this process would find no model either.
  EXPECT_FALSE(
      listener.startWavFile(QString::fromStdString(speak("Lock belay", "en-us", 175).string()), &reason));
  EXPECT_TRUE(reason.startsWith("no speech model")) << reason.toStdString();
  EXPECT_FALSE(listener.startMicrophone(&reason));
  EXPECT_TRUE(reason.startsWith("no speech model")) << reason.toStdString();
  ::unsetenv("NIMBREL_VOICE_MODEL_DIR");
}

// Linux lists its sound devices under this folder. Where it exists, a real microphone could be
// picked up instead of the test's own.
bool machineHasSoundCards() {
  return fs::exists("/dev/snd");
}

// "Haul supply pack" with a second of quiet before it and more after, as a microphone hears it.
std::vector<std::int16_t> haulSupplyPackSaidOnce() {
  std::string error;
  const auto speech = readWavAsSpeech(speak("Haul supply pack", "en-us+klatt2", 175).string(), &error);
  EXPECT_TRUE(speech) << error;
  return speech ? testing::withQuietAround(*speech, 1.0, 1.5) : std::vector<std::int16_t>{};
}

TEST_F(OfflineKeywordListenerTest, OutputMonitorsAndNullSourcesAreNoMicrophone) {
  if (machineHasSoundCards())
    GTEST_SKIP() << "this machine has sound cards; their microphones would be found";
  // Starting succeeds even without a microphone, because the search goes on after the call
  // returns. Its failure arrives as the ended signal, with the source never reported as opened. An
  // ASSERT in here leaves just the lambda, not the test.
  const auto findsNoMicrophone = [&](const char* setting) {
    SCOPED_TRACE(setting);
    QString reason;
    ASSERT_TRUE(listener.startMicrophone(&reason)) << reason.toStdString();
    const Heard heard = listenTo(listener, 20000);
    ASSERT_TRUE(heard.ended);
    EXPECT_FALSE(heard.opened);
    EXPECT_EQ(heard.cause, EndCause::NoMicrophone);
    EXPECT_TRUE(heard.reason.startsWith("no microphone")) << heard.reason.toStdString();
    EXPECT_FALSE(listener.isRunning());
  };
  ::setenv("PULSE_SERVER", "unix:/nonexistent/nimbrel-listener-test", 1);  // nothing answers there
  findsNoMicrophone("no sound server at all");
  PrivatePulseAudio pulse;  // an output's monitor and a null source, nothing else
  ASSERT_TRUE(pulse.running()) << pulse.error();
  findsNoMicrophone("a sound server without a microphone");
}

// Listening to a pipe-source microphone of a private sound server, opened before the test starts.
class PipeMicrophoneTest : public OfflineKeywordListenerTest {
 protected:
  // A skip or a failed ASSERT here makes gtest leave out the test body but still call TearDown,
  // which must therefore cope with a null server and a listener that was not started.
  void SetUp() override {
    OfflineKeywordListenerTest::SetUp();
    if (machineHasSoundCards())
      GTEST_SKIP() << "this machine has sound cards; the default microphone is not ours";
    pulse = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(pulse->running()) << pulse->error();
    std::error_code ec;
    fs::remove(fifo, ec);  // one left by an earlier test's server
    module = pulse->addPipeSource(fifo);
    ASSERT_GE(module, 0) << pulse->error();
    QString reason;
    ASSERT_TRUE(listener.startMicrophone(&reason)) << reason.toStdString();
    EXPECT_TRUE(listener.isRunning());
    // Opening is asynchronous, so the test body must wait for it. The predicate ends the wait, not
    // the listening: the microphone stays open for the test that follows.
    const Heard heard = listenTo(listener, 20000, [](const Heard& h) { return h.opened; });
    ASSERT_TRUE(heard.opened) << heard.reason.toStdString();
    EXPECT_FALSE(heard.ended);
  }
  void TearDown() override {
    // Without these explicit steps the order would be reversed, as a derived class's members are
    // destroyed before those of its base, where the listener lives.
    listener.stop();  // before its sound server goes
    pulse.reset();
  }

  const fs::path fifo = scratch() / "microphone.fifo";
  int module = -1;
  std::unique_ptr<PrivatePulseAudio> pulse;
};

TEST_F(PipeMicrophoneTest, HearsACommand) {
  PipeTalker talker(fifo, haulSupplyPackSaidOnce());
  // Returns at the first phrase, while the listener keeps running: unlike a recording, a
  // microphone has no end, so listening lasts until stop is called.
  const Heard heard = listenTo(listener, 20000, [](const Heard& h) { return !h.phrases.empty(); });
  EXPECT_TRUE(talker.finish());
  ASSERT_EQ(heard.phrases.size(), 1u) << heard.reason.toStdString();
  EXPECT_EQ(actionOf(heard.phrases[0].first), "haul_pack") << heard.phrases[0].first;
  EXPECT_TRUE(listener.isRunning());

  listener.stop();
  EXPECT_FALSE(listener.isRunning());
}

TEST_F(PipeMicrophoneTest, AnUnpluggedMicrophoneEndsListeningWithItsReason) {
  {
    // The inner scope destroys the talker before the source it speaks into is unloaded.
    PipeTalker talker(fifo, std::vector<std::int16_t>(8000, 0));  // half a second of quiet
  }
  // The server takes the source away; it goes on feeding the capture from its silent source, so
  // only the device's removal says that the microphone is gone.
  ASSERT_TRUE(pulse->unloadModule(module)) << pulse->error();
  const Heard heard = listenTo(listener, 10000);
  ASSERT_TRUE(heard.ended) << "listening goes on after the microphone went away";
  EXPECT_EQ(heard.cause, EndCause::Disconnected);
  EXPECT_TRUE(heard.reason.startsWith("the microphone was disconnected")) << heard.reason.toStdString();
  EXPECT_FALSE(listener.isRunning());
}

TEST_F(OfflineKeywordListenerTest, StopEndsQuietlyAndAllowsANewStart) {
  const QString wav = QString::fromStdString(speak("Test storm gust", "en-us+klatt2", 175).string());
  QString reason;
  // Checked before the second start, because the connection stays in place and that run's normal
  // end sets the flag too.
  bool endedSignal = false;
  QObject::connect(&listener, &OfflineKeywordListener::ended, [&] { endedSignal = true; });
  ASSERT_TRUE(listener.startWavFile(wav, &reason));
  listener.stop();
  EXPECT_FALSE(listener.isRunning());
  // Delivers whatever the stopped run may still have queued, so that a late ended signal is caught
  // here.
  QCoreApplication::processEvents();
  EXPECT_FALSE(endedSignal);
  ASSERT_TRUE(listener.startWavFile(wav, &reason));
  const Heard heard = listenTo(listener, 30000);
  EXPECT_TRUE(heard.ended);
  EXPECT_EQ(heard.cause, EndCause::EndOfFile);
  // One phrase, from the second run: nothing of the stopped run is left to be reported with it.
  ASSERT_EQ(heard.phrases.size(), 1u);
  EXPECT_EQ(actionOf(heard.phrases[0].first), "trigger_gust");
}

}  // namespace
}  // namespace nimbrel
