/*
 * Checks the voice domains, their intent tables and the parser that picks an intent for a spoken
 * phrase. The table rules come first because the parser depends on them: it takes the first row
 * with a keyword found anywhere in the lower-cased phrase, and a row without keywords catches
 * whatever is left. Later tests pin the matching on one domain, the fields of a result, and
 * behaviour on malformed text and under several threads.
 */
#include "core/voice/nimbrel_voice_intent_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <thread>

namespace nimbrel {
namespace {

namespace parser = NimbrelVoiceIntentParser;

TEST(VoiceAppDomain, NineteenDomainsWithCraglineAtSeventeen) {
  const auto& all = allVoiceAppDomains();
  ASSERT_EQ(all.size(), 19u);
  EXPECT_EQ(all[17], VoiceAppDomain::cragline);
  EXPECT_EQ(rawValue(VoiceAppDomain::cragline), "cragline");
  std::set<std::string_view> raws;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A domain's enum value is also its index in the list, so a new domain put in the middle
    // shifts those after it and breaks the check for 17 above.
    EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
    raws.insert(rawValue(all[i]));
    // The raw name must lead back to the same domain; the lookup is case-sensitive, as "Cragline"
    // below shows.
    EXPECT_EQ(voiceAppDomainFromRawValue(rawValue(all[i])), all[i]);
  }
  EXPECT_EQ(raws.size(), 19u);
  EXPECT_FALSE(voiceAppDomainFromRawValue("Cragline"));
  EXPECT_FALSE(voiceAppDomainFromRawValue(""));
}

TEST(VoiceAppDomain, TablesFollowTheCommonShape) {
  int domainsWithDefault = 0;
  for (auto domain : allVoiceAppDomains()) {
    const auto intents = voiceIntents(domain);
    const auto quick = quickCommands(domain);
    SCOPED_TRACE(std::string(rawValue(domain)));
    EXPECT_GE(intents.size(), 2u);
    EXPECT_LE(intents.size(), 4u);
    EXPECT_GE(quick.size(), 3u);
    EXPECT_LE(quick.size(), 4u);
    EXPECT_FALSE(voiceHint(domain).empty());
    for (std::size_t i = 0; i < intents.size(); ++i) {
      const auto& intent = intents[i];
      // No keywords means the row matches anything, so rows placed after it could never be
      // reached.
      if (intent.keywords.empty()) {
        EXPECT_EQ(i + 1, intents.size()) << "only the last intent may be the default";
        ++domainsWithDefault;
      }
      EXPECT_LE(intent.keywords.size(), 4u);
      for (auto k : intent.keywords) {
        EXPECT_FALSE(k.empty());
        // Phrases are lower-cased before matching, so a keyword with a capital would never be
        // found. The cast is needed because isupper is undefined for negative char values.
        for (char c : k) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << k;
      }
      EXPECT_NE(intent.actionID, "unknown");
    }
    // Every quick command reaches its own intent.
    std::set<std::string> actions;
    for (auto phrase : quick) {
      const auto r = parser::parse(phrase, domain);
      EXPECT_NE(r.actionID, "unknown") << phrase;
      actions.insert(r.actionID);
    }
    // Two quick commands that reach the same action would leave the set smaller than the list.
    EXPECT_EQ(actions.size(), quick.size());
  }
  EXPECT_EQ(domainsWithDefault, 3);
}

TEST(VoiceIntentParser, CraglinePhrasesResolveByKeywordInTableOrder) {
  // Keywords match inside words: "clock" holds "lock" and "eclipse" holds "clip". When two rows
  // match, the earlier wins, so "anchor the haul line" places a piton although "haul" is there
  // too.
  const std::pair<const char*, const char*> cases[] = {
      {"Lock belay", "lock_belay"},
      {"Drop piton anchor", "place_piton"},
      {"Haul supply pack", "haul_pack"},
      {"Test storm gust", "trigger_gust"},
      {"HAUL NOW", "haul_pack"},
      {"unlock", "lock_belay"},
      {"clock", "lock_belay"},
      {"backpack", "haul_pack"},
      {"eclipse", "place_piton"},
      {"window", "trigger_gust"},
      {"rewind", "trigger_gust"},
      {"anchor the haul line", "place_piton"},
      {"belay the pack", "lock_belay"},
      {"ＳＴＯＲＭ", "unknown"},  // full-width letters lower-case to full-width, not ASCII
      {"ÉCLIPSE", "place_piton"},
      {"  PiToN!!  ", "place_piton"},
      {"p i t o n", "unknown"},
      {"hello", "unknown"},
      {"", "unknown"},
  };
  for (auto [phrase, action] : cases) {
    const auto r = parser::parse(phrase, VoiceAppDomain::cragline);
    EXPECT_EQ(r.actionID, action) << phrase;
    EXPECT_EQ(r.transcript, phrase);
    EXPECT_EQ(r.domain, VoiceAppDomain::cragline);
  }
}

TEST(VoiceIntentParser, ResultCarriesTheRowOrTheFallback) {
  auto r = parser::parse("Drop piton anchor", VoiceAppDomain::cragline);
  EXPECT_EQ(r.slotValue, "pitonAnchor");
  EXPECT_EQ(r.spokenReply, "Driving titanium piton anchor into granite seam.");
  EXPECT_EQ(r.confidence, 0.94f);
  EXPECT_GE(r.parseMs, 0.0);
  EXPECT_LT(r.parseMs, 1000.0);

  r = parser::parse("hello", VoiceAppDomain::cragline);
  EXPECT_EQ(r.slotValue, "");
  EXPECT_EQ(r.spokenReply, "Say lock belay, drop piton anchor, haul supply pack, or test storm gust.");
  EXPECT_EQ(r.confidence, 0.4f);

  // A domain with a default intent never falls back.
  r = parser::parse("", VoiceAppDomain::reefglass);
  // Empty text matches no keyword, so the last row answers, with the confidence of a real match
  // and not the 0.4 of the fallback.
  EXPECT_EQ(r.actionID, voiceIntents(VoiceAppDomain::reefglass).back().actionID);
  EXPECT_EQ(r.confidence, 0.94f);
}

TEST(VoiceIntentParser, SurvivesMalformedTextAndConcurrentUse) {
  const std::string bad = "\xff\xfe piton \xc0";
  EXPECT_EQ(parser::parse(bad, VoiceAppDomain::cragline).actionID, "place_piton");
  // The transcript keeps the caller's bytes, not the lower-cased copy used for matching.
  EXPECT_EQ(parser::parse(bad, VoiceAppDomain::cragline).transcript, bad);
  // The length is given because the string would otherwise end at the null. The null must keep
  // "ha" and "ul" apart: dropping it would match "haul".
  const std::string embeddedNull("ha\0ul", 5);
  EXPECT_EQ(parser::parse(embeddedNull, VoiceAppDomain::cragline).actionID, "unknown");

  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (parser::parse("Test storm gust", VoiceAppDomain::cragline).actionID != "trigger_gust")
          ++mismatches;
      }
    });
  }
  // Joining first makes the count final and keeps the threads from outliving the counter they hold
  // by reference.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace nimbrel
