/*
 * Checks the phrase list offered to speech recognition for a domain: quick commands first, then
 * intent keywords, normalised and without repeats. One domain is compared word for word, the rest
 * by rules that hold for any table, and the normaliser also has its own table.
 */
#include "core/voice/listening_phrases.h"

#include <gtest/gtest.h>

#include <set>

namespace nimbrel {
namespace {

TEST(ListeningPhrases, CraglineQuickCommandsThenKeywords) {
  // Order matters in this comparison: four quick commands, then twelve keywords in the order of
  // the intent rows.
  const std::vector<std::string> expected = {"lock belay",
                                             "drop piton anchor",
                                             "haul supply pack",
                                             "test storm gust",
                                             "belay",
                                             "lock",
                                             "brake",
                                             "piton",
                                             "anchor",
                                             "clip",
                                             "haul",
                                             "pack",
                                             "pull",
                                             "storm",
                                             "gust",
                                             "wind"};
  EXPECT_EQ(listeningPhrases(VoiceAppDomain::cragline), expected);
}

TEST(ListeningPhrases, EveryDomainNormalisedWithoutRepeats) {
  for (auto domain : allVoiceAppDomains()) {
    SCOPED_TRACE(std::string(rawValue(domain)));
    const auto phrases = listeningPhrases(domain);
    // Holds only while no two quick commands of a domain normalise to the same phrase.
    EXPECT_GE(phrases.size(), quickCommands(domain).size());
    std::set<std::string> seen;
    for (const auto& p : phrases) {
      EXPECT_TRUE(seen.insert(p).second) << p;
      // Normalising a listed phrase again must change nothing.
      EXPECT_EQ(normalizedListeningPhrase(p), p);
      EXPECT_FALSE(p.empty());
    }
  }
  // "Switch to PETG" is a quick command and "petg" a keyword: both kept, lower case.
  const auto press = listeningPhrases(VoiceAppDomain::platepress);
  EXPECT_EQ(press.front(), "quote this plate");
  EXPECT_NE(std::find(press.begin(), press.end(), "switch to petg"), press.end());
}

TEST(ListeningPhrases, NormalisationTable) {
  // Hyphens become spaces and runs of white space shrink to one, but an apostrophe inside a word
  // stays. Punctuation alone gives an empty string, which the lists above must not contain.
  const std::pair<const char*, const char*> cases[] = {
      {"Lock belay", "lock belay"},
      {"  Drop   piton\tanchor! ", "drop piton anchor"},
      {"forty-knot gust", "forty knot gust"},
      {"don't STOP", "don't stop"},
      {"ÉCLAIR café", "éclair café"},
      {"...", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizedListeningPhrase(in), out) << in;
}

}  // namespace
}  // namespace nimbrel
