// The offline listener end to end: real GStreamer, real PocketSphinx, speech made by espeak-ng at
// test time, and for the microphone a private PulseAudio server whose source is a pipe the test
// speaks into.
#include "platform/voice/offline_keyword_listener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/voice/listening_phrases.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/voice/wav_speech_reader.h"

extern char** environ;

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_platform_voice";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("nimbrel-voice-test-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A phrase spoken by espeak-ng into a WAV file in the scratch folder.
fs::path speak(const std::string& text, const std::string& voice, int wordsPerMinute) {
  std::string name = text + "-" + voice + "-" + std::to_string(wordsPerMinute) + ".wav";
  for (auto& c : name) {
    if (c == ' ' || c == '+') c = '_';
  }
  const fs::path path = scratch() / name;
  if (!fs::exists(path)) {
    EXPECT_EQ(
        run({"espeak-ng", "-v", voice, "-s", std::to_string(wordsPerMinute), "-w", path.string(), text}), 0);
  }
  return path;
}

void writePcm16Wav(const fs::path& path, const std::vector<std::int16_t>& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out << "data";
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

struct Heard {
  std::vector<std::pair<std::string, double>> phrases;
  bool ended = false;
  QString reason;
};

// Runs the listener until it ends by itself (or `timeoutMs` passes).
Heard listenTo(OfflineKeywordListener& listener, int timeoutMs) {
  Heard heard;
  QEventLoop loop;
  auto c1 =
      QObject::connect(&listener, &OfflineKeywordListener::phraseDetected,
                       [&](const QString& p, double t) { heard.phrases.emplace_back(p.toStdString(), t); });
  auto c2 = QObject::connect(&listener, &OfflineKeywordListener::ended, [&](const QString& reason) {
    heard.ended = true;
    heard.reason = reason;
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  return heard;
}

std::string actionOf(const std::string& phrase) {
  return NimbrelVoiceIntentParser::parse(phrase, VoiceAppDomain::cragline).actionID;
}

class OfflineKeywordListenerTest : public ::testing::Test {
 protected:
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

TEST_F(OfflineKeywordListenerTest, SpokenQuickCommandsResolveToTheirActions) {
  for (const auto& [voice, speed] : kVoices) {
    for (const auto& command : kQuickCommands) {
      SCOPED_TRACE(std::string(command.text) + " / " + voice + " / " + std::to_string(speed));
      const fs::path wav = speak(command.text, voice, speed);
      std::string error;
      const auto samples = readWavAsSpeech(wav.string(), &error);
      ASSERT_TRUE(samples) << error;
      const double seconds = static_cast<double>(samples->size()) / 16000.0;

      QString reason;
      ASSERT_TRUE(listener.startWavFile(QString::fromStdString(wav.string()), &reason))
          << reason.toStdString();
      EXPECT_TRUE(listener.isRunning());
      const Heard heard = listenTo(listener, 30000);
      ASSERT_TRUE(heard.ended);
      EXPECT_TRUE(heard.reason.isEmpty()) << heard.reason.toStdString();
      EXPECT_FALSE(listener.isRunning());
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
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 6000.0f);
  std::vector<std::int16_t> white(silence.size());
  for (auto& s : white) s = static_cast<std::int16_t>(std::clamp(noise(random), -32768.0f, 32767.0f));
  writePcm16Wav(scratch() / "silence.wav", silence, kRate);
  writePcm16Wav(scratch() / "white.wav", white, kRate);
  for (const char* name : {"silence.wav", "white.wav"}) {
    SCOPED_TRACE(name);
    QString reason;
    ASSERT_TRUE(listener.startWavFile(QString::fromStdString((scratch() / name).string()), &reason));
    const Heard heard = listenTo(listener, 120000);
    ASSERT_TRUE(heard.ended);
    EXPECT_TRUE(heard.reason.isEmpty()) << heard.reason.toStdString();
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
  std::ifstream good(speak("Lock belay", "en-us", 175), std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  std::string asFloat = wav;
  asFloat[20] = 3;  // format tag
  asFloat[34] = 32;
  std::string as24 = wav;
  as24[34] = 24;
  as24[32] = 3;  // frame size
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
  EXPECT_FALSE(
      listener.startWavFile(QString::fromStdString(speak("Lock belay", "en-us", 175).string()), &reason));
  EXPECT_TRUE(reason.startsWith("no speech model")) << reason.toStdString();
  EXPECT_FALSE(listener.startMicrophone(&reason));
  EXPECT_TRUE(reason.startsWith("no speech model")) << reason.toStdString();
  ::unsetenv("NIMBREL_VOICE_MODEL_DIR");
}

// A private PulseAudio server in its own runtime folder, stopped by its process id.
class PrivatePulseAudio {
 public:
  PrivatePulseAudio() {
    runtime_ = scratch() / "pulse-runtime";
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    savedRuntime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disallow-exit",
                                     "--load=module-native-protocol-unix",
                                     "--load=module-null-sink sink_name=speakers",
                                     "--load=module-null-source source_name=silent"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; pid_ && i < 100 && !ready(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PrivatePulseAudio() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (savedRuntime_.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }
  }
  bool ready() const { return pid_ && run({"pactl", "info"}) == 0; }
  // Loads a source that plays whatever is written to `fifo` (16 kHz mono S16LE); its module id.
  int addPipeMicrophone(const fs::path& fifo) {
    const std::string out = (scratch() / "module-id").string();
    const std::string command = "pactl load-module module-pipe-source source_name=pipemic file='" +
                                fifo.string() + "' format=s16le rate=16000 channels=1 > '" + out + "'";
    if (std::system(command.c_str()) != 0) return -1;
    int id = -1;
    std::ifstream(out) >> id;
    return id;
  }

 private:
  fs::path runtime_;
  std::string savedRuntime_;
  pid_t pid_ = 0;
};

bool machineHasSoundCards() {
  return fs::exists("/dev/snd");
}

TEST_F(OfflineKeywordListenerTest, OutputMonitorsAndNullSourcesAreNoMicrophone) {
  if (machineHasSoundCards())
    GTEST_SKIP() << "this machine has sound cards; their microphones would be found";
  QString reason;
  EXPECT_FALSE(listener.startMicrophone(&reason));  // no sound server at all
  EXPECT_TRUE(reason.startsWith("no microphone")) << reason.toStdString();

  PrivatePulseAudio pulse;
  ASSERT_TRUE(pulse.ready());
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(listener.startMicrophone(&reason));
  EXPECT_TRUE(reason.startsWith("no microphone")) << reason.toStdString();
  EXPECT_FALSE(listener.isRunning());
}

TEST_F(OfflineKeywordListenerTest, MicrophoneHearsACommand) {
  if (machineHasSoundCards())
    GTEST_SKIP() << "this machine has sound cards; the default microphone is not ours";
  PrivatePulseAudio pulse;
  ASSERT_TRUE(pulse.ready());
  const fs::path fifo = scratch() / "microphone.fifo";
  const int module = pulse.addPipeMicrophone(fifo);
  ASSERT_GE(module, 0);

  QString reason;
  ASSERT_TRUE(listener.startMicrophone(&reason)) << reason.toStdString();
  EXPECT_TRUE(listener.isRunning());

  std::string error;
  auto speech = readWavAsSpeech(speak("Haul supply pack", "en-us+klatt2", 175).string(), &error);
  ASSERT_TRUE(speech) << error;
  std::vector<std::int16_t> stream(16000, 0);  // a second of quiet before and after the command
  stream.insert(stream.end(), speech->begin(), speech->end());
  stream.insert(stream.end(), 24000, 0);
  std::thread talker([&] {
    std::ofstream pipe(fifo, std::ios::binary);
    constexpr std::size_t kBlock = 320;  // 20 ms, at the pace of speech
    for (std::size_t i = 0; i < stream.size(); i += kBlock) {
      const std::size_t n = std::min(kBlock, stream.size() - i);
      pipe.write(reinterpret_cast<const char*>(stream.data() + i), static_cast<std::streamsize>(n * 2));
      pipe.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Heard heard;
  QEventLoop loop;
  QObject::connect(&listener, &OfflineKeywordListener::phraseDetected, [&](const QString& p, double t) {
    heard.phrases.emplace_back(p.toStdString(), t);
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  talker.join();
  ASSERT_EQ(heard.phrases.size(), 1u);
  EXPECT_EQ(actionOf(heard.phrases[0].first), "haul_pack") << heard.phrases[0].first;
  EXPECT_TRUE(listener.isRunning());

  listener.stop();
  EXPECT_FALSE(listener.isRunning());
}

TEST_F(OfflineKeywordListenerTest, StopEndsQuietlyAndAllowsANewStart) {
  const QString wav = QString::fromStdString(speak("Test storm gust", "en-us+klatt2", 175).string());
  QString reason;
  bool endedSignal = false;
  QObject::connect(&listener, &OfflineKeywordListener::ended, [&] { endedSignal = true; });
  ASSERT_TRUE(listener.startWavFile(wav, &reason));
  listener.stop();
  EXPECT_FALSE(listener.isRunning());
  QCoreApplication::processEvents();
  EXPECT_FALSE(endedSignal);
  ASSERT_TRUE(listener.startWavFile(wav, &reason));
  const Heard heard = listenTo(listener, 30000);
  EXPECT_TRUE(heard.ended);
  ASSERT_EQ(heard.phrases.size(), 1u);
  EXPECT_EQ(actionOf(heard.phrases[0].first), "trigger_gust");
}

}  // namespace
}  // namespace nimbrel
