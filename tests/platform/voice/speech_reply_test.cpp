// Spoken replies played for real through the flite engine into a PulseAudio null sink, followed
// through the engine's own state: an en-US voice at the mapped rate, and a new reply cutting off
// the one in progress.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTextToSpeech>
#include <memory>
#include <vector>

#include "platform/voice/nimbrel_offline_voice_director.h"
#include "program_sound_server.h"

namespace nimbrel {
namespace {

using State = QTextToSpeech::State;

// The engine's state changes with the time each arrived.
class StateLog {
 public:
  explicit StateLog(const QTextToSpeech* synthesizer) {
    clock_.start();
    QObject::connect(synthesizer, &QTextToSpeech::stateChanged, synthesizer, [this](State state) {
      entries_.push_back({state, clock_.elapsed()});
    });
  }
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
};

class SpokenReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& pulse = testing::programSoundServer();
    ASSERT_TRUE(pulse.running()) << pulse.error();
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

  // How long the long reply takes when nothing cuts it off.
  ASSERT_TRUE(log.waitForCount(2));
  ASSERT_EQ(log.states(), (std::vector<State>{State::Speaking, State::Ready}));
  const qint64 wholeMs = log.entries()[1].atMs - log.entries()[0].atMs;
  EXPECT_GT(wholeMs, 2000) << "a sentence of this length takes seconds to say";

  log.clear();
  director.speak(kLongReply);
  ASSERT_TRUE(log.waitForCount(1));
  ASSERT_EQ(log.states().front(), State::Speaking);
  // While it is being spoken, a command with a spoken reply comes in.
  const auto r = director.executePhrase("Drop piton anchor", true);
  EXPECT_EQ(r.actionID, "place_piton");
  ASSERT_TRUE(log.waitForCount(4));
  EXPECT_EQ(log.states(), (std::vector<State>{State::Speaking, State::Ready, State::Speaking, State::Ready}))
      << director.synthesizer()->errorString().toStdString();
  const qint64 cutMs = log.entries()[1].atMs - log.entries()[0].atMs;
  EXPECT_LT(cutMs, wholeMs / 2) << "the first reply stopped when the second came, not at its end";
}

TEST_F(SpokenReplies, ADirectorMayGoAwayJustAsAReplyBegins) {
  // The speech engine must not be destroyed in the first moments of a reply that follows another.
  auto director =
      std::make_unique<NimbrelOfflineVoiceDirector>(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  director->speak("Lock belay");
  StateLog log(director->synthesizer());
  ASSERT_TRUE(log.waitForCount(2));
  director->speak(kLongReply);
  QTest::qWait(20);
  QPointer<QTextToSpeech> engine = director->synthesizer();
  director.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return engine.isNull(); }, 10000))
      << "the engine is deleted once settled";
}

}  // namespace
}  // namespace nimbrel
