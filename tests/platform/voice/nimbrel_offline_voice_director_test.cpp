// The director's published state: what a fresh one shows, the order in which executePhrase
// publishes, counts and calls back, the listening calls, the app and domain, phrases that are
// empty, unmatched, huge or badly encoded, and a resolution's way through its QML map and back.
#include "platform/voice/nimbrel_offline_voice_director.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/portfolio/nimbrel_portfolio_graph.h"

namespace nimbrel {
namespace {

constexpr const char* kTapHint = "Tap any quick command below to execute hands-free.";

// Every notification of the director, in the order they came.
void recordNotifications(NimbrelOfflineVoiceDirector& director, std::vector<std::string>& log) {
  using D = NimbrelOfflineVoiceDirector;
  // The signals share one signature without arguments, so a single table of member pointers can
  // hold them all.
  const std::pair<void (D::*)(), const char*> notifiers[] = {
      {&D::isListeningChanged, "isListening"}, {&D::liveTranscriptChanged, "liveTranscript"},
      {&D::lastReplyChanged, "lastReply"},     {&D::lastResolutionChanged, "lastResolution"},
      {&D::statusNoteChanged, "statusNote"},   {&D::appIDChanged, "appID"},
      {&D::domainChanged, "domain"},
  };
  for (const auto& [notifier, name] : notifiers) {
    // The director is also the context object, so the connections end with it. The log is captured
    // by reference and has to outlive every notification. Signals sent on this thread are recorded
    // while they are being emitted, which makes the order in the log the order of publishing.
    QObject::connect(&director, notifier, &director,
                     [&log, name = std::string(name)] { log.push_back(name); });
  }
}

// Saves are queued, so they must be waited for first. Otherwise the file could still hold the
// count from before the last command.
std::int64_t storedVoiceCommands() {
  NimbrelPortfolioGraph::shared().waitForQueuedSaves();
  // A graph of its own reads what the shared one wrote to disk.
  NimbrelPortfolioGraph fromDisk(std::nullopt, PortfolioStores::standard(), false);
  return fromDisk.currentProfile().voiceCommandsExecuted;
}

// Exactly two decimals are required: "Executed offline in 0.07 ms" matches, while "0.7 ms" or any
// text after the unit does not.
bool matchesExecutedStatus(const QString& status) {
  static const QRegularExpression pattern("^Executed offline in \\d+\\.\\d\\d ms$");
  return pattern.match(status).hasMatch();
}

TEST(VoiceDirector, AFreshDirectorIsReadyAndEmpty) {
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  EXPECT_FALSE(director.isListening());
  EXPECT_EQ(director.liveTranscript(), "");
  EXPECT_EQ(director.lastReply(), "");
  EXPECT_FALSE(director.lastResolution());
  EXPECT_FALSE(director.property("lastResolution").isValid()) << "undefined in QML until the first phrase";
  EXPECT_EQ(director.statusNote(), "100% On-Device Voice Ready");
  // The properties give QML the raw string values, where the C++ getters return enum values.
  EXPECT_EQ(director.property("appID").toString(), "com.nimbrel.tidewatch");
  EXPECT_EQ(director.property("domain").toString(), "cragline");
  EXPECT_EQ(director.property("quickCommands").toStringList(),
            (QStringList{"Lock belay", "Drop piton anchor", "Haul supply pack", "Test storm gust"}));
  EXPECT_EQ(director.synthesizer(), nullptr);
}

TEST(VoiceDirector, ExecutePublishesInOrderThenCountsThenCallsBackOnceBeforeReturning) {
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  std::vector<std::string> log;
  recordNotifications(director, log);
  // The count in memory and the count on disk are each compared with their own starting value, so
  // the test does not depend on what earlier tests in the same process have counted.
  const std::int64_t countBefore = NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted;
  const std::int64_t storedBefore = storedVoiceCommands();

  int calls = 0;
  const VoiceCommandResolution returned =
      director.executePhrase("Drop piton anchor", false, [&](const VoiceCommandResolution& r) {
        ++calls;
        // The callback writes to the same log as the notifications, which shows its place among
        // them.
        log.push_back("onResolved");
        // By now everything is published and the command is counted.
        EXPECT_EQ(director.lastResolution(), r);
        EXPECT_TRUE(matchesExecutedStatus(director.statusNote()));
        EXPECT_EQ(NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted, countBefore + 1);
      });

  EXPECT_EQ(calls, 1);
  // The whole list is compared, so an additional or repeated notification would fail as well. A
  // phrase passed in directly does not touch the listening state.
  EXPECT_EQ(log, (std::vector<std::string>{"liveTranscript", "lastResolution", "lastReply", "statusNote",
                                           "onResolved"}));
  EXPECT_EQ(director.liveTranscript(), "Drop piton anchor");
  EXPECT_EQ(returned.transcript, "Drop piton anchor");
  EXPECT_EQ(returned.actionID, "place_piton");
  EXPECT_EQ(returned.slotValue, "pitonAnchor");
  EXPECT_FLOAT_EQ(returned.confidence, 0.94f);
  EXPECT_EQ(director.lastResolution(), returned);
  EXPECT_EQ(director.lastReply(), "Driving titanium piton anchor into granite seam.");
  EXPECT_TRUE(matchesExecutedStatus(director.statusNote())) << director.statusNote().toStdString();
  // The status shows the same measurement that the resolution carries, rounded to two decimals,
  // and not a second timing.
  EXPECT_EQ(director.statusNote(), QString::asprintf("Executed offline in %.2f ms", returned.parseMs));

  // This is the view that QML gets: a map with the domain as its raw string and the numbers still
  // as numbers.
  const QVariantMap map = director.property("lastResolution").toMap();
  EXPECT_EQ(map.value("transcript").toString(), "Drop piton anchor");
  EXPECT_EQ(map.value("domain").toString(), "cragline");
  EXPECT_EQ(map.value("actionID").toString(), "place_piton");
  EXPECT_EQ(map.value("slotValue").toString(), "pitonAnchor");
  EXPECT_EQ(map.value("spokenReply").toString(), "Driving titanium piton anchor into granite seam.");
  EXPECT_FLOAT_EQ(map.value("confidence").toFloat(), 0.94f);
  EXPECT_DOUBLE_EQ(map.value("parseMs").toDouble(), returned.parseMs);

  const NimbrelStudioProfile profile = NimbrelPortfolioGraph::shared().currentProfile();
  EXPECT_EQ(profile.voiceCommandsExecuted, countBefore + 1);
  EXPECT_TRUE(profile.milestones.count("used_handsfree_voice"));
  EXPECT_TRUE(profile.visitedApps.count("com.nimbrel.tidewatch"));
  EXPECT_EQ(storedVoiceCommands(), storedBefore + 1) << "the count reached the disk";
  EXPECT_EQ(director.synthesizer(), nullptr) << "nothing is spoken without speakReply";
}

TEST(VoiceDirector, EveryPhraseIsPublishedCountedAndCalledBack) {
  const QString hint = "Say lock belay, drop piton anchor, haul supply pack, or test storm gust.";
  // 0xD800 is the first half of a surrogate pair, here without its second half, so this string has
  // no valid UTF-8 form.
  const QString loneSurrogate = QString("haul ") + QChar(0xD800) + "pack";
  struct Case {
    QString phrase;
    const char* action;
    QString reply;
  };
  // "HAUL NOW" shows that case is ignored and that a keyword is enough without the full command.
  // Phrases without a known keyword, the empty one included, still get a reply: the hint that
  // lists what can be said.
  const Case cases[] = {
      {"Lock belay", "lock_belay", "Belay locked! Rope tension stabilized on pitch anchor."},
      {"Drop piton anchor", "place_piton", "Driving titanium piton anchor into granite seam."},
      {"Haul supply pack", "haul_pack", "Hauling fragile expedition gear pack up the cliff line."},
      {"Test storm gust", "trigger_gust", "Incoming forty-knot alpine crosswind gust!"},
      {"HAUL NOW", "haul_pack", "Hauling fragile expedition gear pack up the cliff line."},
      {"", "unknown", hint},
      {"hello", "unknown", hint},
      {loneSurrogate, "haul_pack", "Hauling fragile expedition gear pack up the cliff line."},
  };
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  // One director runs through all the cases, so each phrase must also replace what the one before
  // it has published.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase.toStdString());
    const std::int64_t before = NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted;
    std::vector<std::string> actions;
    const auto r =
        director.executePhrase(c.phrase, false, [&](const auto& res) { actions.push_back(res.actionID); });
    // Comparing with a list of one entry checks both the action and that the callback came exactly
    // once.
    EXPECT_EQ(actions, std::vector<std::string>{c.action});
    EXPECT_EQ(r.actionID, c.action);
    EXPECT_EQ(director.lastReply(), c.reply);
    // This holds for the broken string only if the original text is published. A trip through
    // UTF-8 would have replaced the lone surrogate.
    EXPECT_EQ(director.liveTranscript(), c.phrase);
    // A recognized command has a confidence of 0.94 and an unknown one 0.4, together with an empty
    // slot value.
    EXPECT_FLOAT_EQ(r.confidence, std::string(c.action) == "unknown" ? 0.4f : 0.94f);
    if (std::string(c.action) == "unknown") {
      EXPECT_EQ(r.slotValue, "");
    }
    EXPECT_TRUE(matchesExecutedStatus(director.statusNote()));
    // Unmatched and empty phrases count as executed commands too.
    EXPECT_EQ(NimbrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted, before + 1);
  }
}

TEST(VoiceDirector, AHugePhraseIsParsedWholeButPublishedCutForDisplay) {
  // A megabyte of mixed scripts, with emoji at the cut and the only keyword at the very end.
  QString phrase;
  while (phrase.size() < (1 << 20)) phrase += QString::fromUtf8("Ääñ 雪崩 \xF0\x9F\xA7\x97 ");
  // The filler has at least 1,048,576 UTF-16 units and no keyword, so "storm" can be found only if
  // the parser reads to the very end.
  phrase += "storm";
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  const auto r = director.executePhrase(phrase, false);
  EXPECT_EQ(r.actionID, "trigger_gust");
  EXPECT_EQ(QString::fromStdString(r.transcript), phrase) << "the resolution keeps the whole phrase";

  const QString shown = director.liveTranscript();
  // The length may exceed the limit by one for the added ellipsis. It may also fall a little short
  // of it, because the cut moves back when it would split a character: with a limit of 100,
  // lengths from 93 to 101 pass.
  EXPECT_LE(shown.size(), NimbrelOfflineVoiceDirector::kDisplayedTranscriptLimit + 1);
  EXPECT_GT(shown.size(), NimbrelOfflineVoiceDirector::kDisplayedTranscriptLimit - 8);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  // Without its last character, the ellipsis, the shown text must be an unchanged beginning of the
  // phrase.
  EXPECT_TRUE(phrase.startsWith(shown.chopped(1)));
  EXPECT_FALSE(shown.chopped(1).back().isHighSurrogate()) << "never cut inside a character";
  EXPECT_TRUE(matchesExecutedStatus(director.statusNote())) << "the status line holds no part of the phrase";
}

TEST(VoiceDirector, StartListeningShowsTheTapHintAndStopListeningOnlyTurnsListeningOff) {
  NimbrelOfflineVoiceDirector director(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  std::vector<std::string> log;
  recordNotifications(director, log);
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound cards, so a microphone";
  int calls = 0;
  const auto onResolved = [&](const VoiceCommandResolution&) { ++calls; };
  director.startListening(onResolved);
  EXPECT_EQ(director.statusNote(), kTapHint);
  // The microphone is looked for without blocking; finding none changes nothing more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !director.listener()->isRunning(); }, 20000));
  EXPECT_EQ(director.statusNote(), kTapHint);
  EXPECT_FALSE(director.isListening());
  // Listening was never on, so this call has nothing to change and must not notify.
  director.stopListening();
  EXPECT_EQ(director.statusNote(), kTapHint);
  EXPECT_FALSE(director.isListening());
  // The single entry comes from startListening() putting up the hint. Neither the failed search
  // nor the stop has added another.
  EXPECT_EQ(log, std::vector<std::string>{"statusNote"});
  // Stopped while still looking: the same.
  director.startListening(onResolved);
  director.stopListening();
  // The short wait gives a late result of the cancelled search the chance to show up before the
  // state is checked.
  QTest::qWait(100);
  EXPECT_FALSE(director.listener()->isRunning());
  EXPECT_FALSE(director.isListening());
  // The second start sets the hint that is already shown, and an unchanged value is not announced
  // again.
  EXPECT_EQ(log, std::vector<std::string>{"statusNote"});

  // The owner may turn listening on; stopping changes that and nothing else.
  director.executePhrase("Lock belay", false);
  // The phrase before this has replaced the hint with an execution status, so the checks below can
  // tell whether stopping touches the transcript or the status.
  director.setListening(true);
  // The entries from the phrase and from turning listening on are removed, which leaves only what
  // stopListening() itself announces.
  log.clear();
  director.stopListening();
  EXPECT_FALSE(director.isListening());
  EXPECT_EQ(log, std::vector<std::string>{"isListening"});
  EXPECT_EQ(director.liveTranscript(), "Lock belay");
  EXPECT_TRUE(matchesExecutedStatus(director.statusNote()));
  EXPECT_EQ(calls, 0) << "the listening callback is neither kept nor called";
}

TEST(VoiceDirector, AppAndDomainAreSetByRawValueUntilFirstUse) {
  NimbrelOfflineVoiceDirector director;  // as QML makes it, then sets both
  std::vector<std::string> log;
  recordNotifications(director, log);
  director.setProperty("appID", "com.nimbrel.harborlight");
  director.setProperty("domain", "skyforge");
  director.setProperty("domain", "no-such-domain");
  director.setProperty("appID", "tidewatch");  // a case name is not a raw value
  EXPECT_EQ(director.appID(), NimbrelAppID::harborlight);
  EXPECT_EQ(director.domain(), VoiceAppDomain::skyforge);
  // One entry for each property: the two values that were not recognized neither changed anything
  // nor notified.
  EXPECT_EQ(log, (std::vector<std::string>{"appID", "domain"}));
  const auto skyforge = quickCommands(VoiceAppDomain::skyforge);
  // The quick commands follow the domain that was set, not the one the director was created with.
  EXPECT_EQ(director.quickCommandTexts().size(), qsizetype(skyforge.size()));
  EXPECT_EQ(director.quickCommandTexts().front().toStdString(), skyforge.front());

  // This first phrase is what fixes the app and the domain. Both values set after it are valid
  // ones, so only that rule can be the reason that they are ignored.
  director.executePhrase(director.quickCommandTexts().front(), false);
  EXPECT_EQ(director.lastResolution()->domain, VoiceAppDomain::skyforge);
  director.setProperty("domain", "cragline");
  director.setProperty("appID", "com.nimbrel.tidewatch");
  EXPECT_EQ(director.domain(), VoiceAppDomain::skyforge) << "fixed once used";
  EXPECT_EQ(director.appID(), NimbrelAppID::harborlight);
}

TEST(VoiceDirector, AResolutionComesBackWholeFromItsMap) {
  NimbrelOfflineVoiceDirector director;
  director.setProperty("domain", "cragline");
  // A recognized phrase, an unmatched one and an empty one cover full as well as empty slot values
  // and transcripts.
  for (const char* phrase : {"Drop piton anchor", "sing me a song", ""}) {
    SCOPED_TRACE(phrase);
    const VoiceCommandResolution resolution = director.executePhrase(phrase, false);
    const auto back = NimbrelOfflineVoiceDirector::resolutionFromMap(
        NimbrelOfflineVoiceDirector::resolutionToMap(resolution));
    ASSERT_TRUE(back);
    // Equality over the whole resolution means that the confidence and the parse time must survive
    // the map without rounding.
    EXPECT_EQ(*back, resolution);
  }
  QVariantMap strange = NimbrelOfflineVoiceDirector::resolutionToMap(*director.lastResolution());
  // The value differs from "cragline" only in its first letter, so raw values are matched with
  // their case. An unknown domain makes the whole map invalid instead of falling back to a
  // default.
  strange["domain"] = "Cragline";
  EXPECT_FALSE(NimbrelOfflineVoiceDirector::resolutionFromMap(strange));
  EXPECT_FALSE(NimbrelOfflineVoiceDirector::resolutionFromMap({}));
}

}  // namespace
}  // namespace nimbrel
