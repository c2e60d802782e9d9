// Spoken replies played for real through the flite engine into a PulseAudio null sink, followed
// through the engine's own state: an en-US voice at the mapped rate, a new reply cutting off the
// one in progress, and one engine for every director, outliving them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTextToSpeech>
#include <memory>
#include <vector>

#include "platform/voice/nimbrel_offline_voice_director.h"
#include "platform/voice/reply_speech_engine.h"
#include "program_sound_server.h"

namespace nimbrel {
namespace {

using State = QTextToSpeech::State;

// The engine's state changes with the time each arrived.
class StateLog {
 public:
  explicit StateLog(const QTextToSpeech* synthesizer) {
    clock_.start();
    connection_ =
        QObject::connect(synthesizer, &QTextToSpeech::stateChanged, synthesizer, [this](State state) {
          entries_.push_back({state, clock_.elapsed()});
        });
  }
  // The engine outlives the log: it stops listening when it goes.
  ~StateLog() { QObject::disconnect(connection_); }
  StateLog(const StateLog&) = delete;
  StateLog& operator=(const StateLog&) = delete;
  struct Entry {
    State state;
    qint64 atMs;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<State> states() const {
    std::vector<State> out;
    for (const Entry& e : entries_) out.push_back(e.state);
    return out;
  }
  // Waits (running the event loop) until `count` changes have arrived.
  bool waitForCount(std::size_t count, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return entries_.size() >= count; }, timeoutMs);
  }
  void clear() { entries_.clear(); }

 private:
  QElapsedTimer clock_;
  std::vector<Entry> entries_;
  QMetaObject::Connection connection_;
};

class SpokenReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& pulse = testing::programSoundServer();
    ASSERT_TRUE(pulse.running()) << pulse.error();
    // The engine is the process's: a reply left by an earlier test is let finish first.
    const ReplySpeechEngine& speech = ReplySpeechEngine::shared();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return speech.isIdle() && speech.engine()->state() != QTextToSpeech::Speaking; }, 60000));
  }
};

const QString kLongReply = "Say lock belay, drop piton anchor, haul supply pack, or test storm gust.";

TEST_F(SpokenReplies, AreSpokenInUSEnglishAtTheMappedRate) {
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  director.speak("");
  EXPECT_EQ(director.synthesizer(), nullptr) << "an empty text does nothing";

  director.executePhrase("Lock belay", true);
  QTextToSpeech* synthesizer = director.synthesizer();
  ASSERT_NE(synthesizer, nullptr);
  EXPECT_EQ(synthesizer->locale().language(), QLocale::English);
  EXPECT_EQ(synthesizer->locale().territory(), QLocale::UnitedStates);
  EXPECT_NEAR(synthesizer->rate(), 0.02, 1e-9);
  StateLog log(synthesizer);
  ASSERT_TRUE(log.waitForCount(2)) << "the reply starts and ends";
  EXPECT_EQ(log.states(), (std::vector<State>{State::Speaking, State::Ready}))
      << synthesizer->errorString().toStdString();
}

TEST_F(SpokenReplies, ANewReplyCutsOffTheOneInProgress) {
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  director.speak(kLongReply);
  StateLog log(director.synthesizer());
  ASSERT_TRUE(log.waitForCount(1));
  ASSERT_EQ(log.states().front(), State::Speaking);
  // While it is being spoken, a command with a spoken reply comes in: the first reply ends and the
  // second is spoken in full.
  const auto r = director.executePhrase("Drop piton anchor", true);
  EXPECT_EQ(r.actionID, "place_piton");
  ASSERT_TRUE(log.waitForCount(4));
  EXPECT_EQ(log.states(), (std::vector<State>{State::Speaking, State::Ready, State::Speaking, State::Ready}))
      << director.synthesizer()->errorString().toStdString();
}

TEST_F(SpokenReplies, DirectorsShareOneEngineThatOutlivesThem) {
  // A director may go away in the first moments of a reply that follows another; the engine
  // stays, and the next director speaks through it.
  auto director =
      std::make_unique<NimbrelOfflineVoiceDirector>(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  director->speak("Lock belay");
  QPointer<QTextToSpeech> engine = director->synthesizer();
  ASSERT_FALSE(engine.isNull());
  StateLog log(engine);
  ASSERT_TRUE(log.waitForCount(2));
  director->speak(kLongReply);
  QTest::qWait(20);
  director.reset();

  NimbrelOfflineVoiceDirector next(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  next.speak("Belay locked!");
  ASSERT_EQ(next.synthesizer(), engine.data()) << "one engine for the process";
  // The engine answers the reply and comes to rest.
  log.clear();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return engine && log.entries().size() >= 2 && log.states().back() == State::Ready &&
               ReplySpeechEngine::shared().isIdle();
      },
      30000))
      << "the engine answers the next director's reply";
  EXPECT_FALSE(engine.isNull()) << "no director deletes the engine";
}

}  // namespace
}  // namespace nimbrel
