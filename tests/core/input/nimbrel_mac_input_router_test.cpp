/*
 * Checks how key strings become studio shortcut actions. A press goes through handleKeyDown with
 * its text, a repeat flag and a time in seconds that the test supplies, so no test waits on a real
 * clock. The router folds the text to lower case, drops repeats and presses inside the debounce
 * window, and keeps two records under the folded key: the last accepted time and the keys now
 * held. handleKeyUp and flushOnFocusLoss undo only the held record, which is why the tests look at
 * both after a call.
 */
#include "core/input/nimbrel_mac_input_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbrel {
namespace {

using A = NimbrelShortcutAction;

TEST(ShortcutAction, RawValuesAreCaseNames) {
  const std::vector<std::pair<A, std::string>> rows = {
      {A::togglePrimaryPhysics, "togglePrimaryPhysics"},
      {A::resetCameraOrbit, "resetCameraOrbit"},
      {A::exportViralReel, "exportViralReel"},
      {A::triggerVoiceDirector, "triggerVoiceDirector"},
      {A::toggleTurntable360, "toggleTurntable360"},
      {A::switchPreset1, "switchPreset1"},
      {A::switchPreset2, "switchPreset2"},
      {A::switchPreset3, "switchPreset3"},
      {A::switchPreset4, "switchPreset4"},
  };
  // Each row is checked in both directions, so a renamed case cannot pass by changing only one of
  // the two conversions. The lookup is case-sensitive, as the all-lower-case string after the loop
  // shows.
  for (const auto& [action, raw] : rows) {
    EXPECT_EQ(rawValue(action), raw);
    EXPECT_EQ(shortcutActionFromRaw(raw), action);
  }
  EXPECT_EQ(shortcutActionFromRaw("resetcameraorbit"), std::nullopt);
}

TEST(InputRouter, MapsEveryKeyInEitherCase) {
  const std::vector<std::pair<std::string, std::optional<A>>> cases = {
      {" ", A::togglePrimaryPhysics}, {"r", A::resetCameraOrbit},   {"R", A::resetCameraOrbit},
      {"v", A::exportViralReel},      {"V", A::exportViralReel},    {"m", A::triggerVoiceDirector},
      {"M", A::triggerVoiceDirector}, {"t", A::toggleTurntable360}, {"T", A::toggleTurntable360},
      {"1", A::switchPreset1},        {"2", A::switchPreset2},      {"3", A::switchPreset3},
      {"4", A::switchPreset4},        {"5", std::nullopt},          {"x", std::nullopt},
      {"rr", std::nullopt},           {"", std::nullopt},           {"\t", std::nullopt},
  };
  for (const auto& [key, expected] : cases) {
    // A fresh router for each row keeps debounce out of the result. "r" and "R" share one folded
    // key and arrive at the same 10.0, so a shared router would drop the second.
    NimbrelMacInputRouter router;
    EXPECT_EQ(router.handleKeyDown(key, false, 10.0), expected) << '"' << key << '"';
  }
}

// These keys map to no action, so the return value alone says nothing about folding. The stored
// key does: C3 89 must come back as C3 A9.
TEST(InputRouter, LowerCasesBeyondAscii) {
  NimbrelMacInputRouter router;
  EXPECT_EQ(router.handleKeyDown("\xC3\x89", false, 0.0), std::nullopt);  // É
  EXPECT_TRUE(router.lastTriggerTime().contains("\xC3\xA9"));             // stored as é
  router.handleKeyDown("\xCE\xA3", false, 0.0);                           // Σ
  EXPECT_TRUE(router.lastTriggerTime().contains("\xCF\x83"));             // σ
  // Fullwidth R is a different key, not "r".
  EXPECT_EQ(router.handleKeyDown("\xEF\xBC\xB2", false, 0.0), std::nullopt);
}

TEST(InputRouter, RepeatIsIgnoredAndNotRecorded) {
  NimbrelMacInputRouter router;
  EXPECT_EQ(router.handleKeyDown("r", true, 100.0), std::nullopt);
  EXPECT_TRUE(router.lastTriggerTime().empty());
  EXPECT_TRUE(router.activeKeys().empty());
  // Only 0.01 s after the repeat, well inside the window. It is accepted because the repeat left
  // no time behind.
  EXPECT_EQ(router.handleKeyDown("r", false, 100.01), A::resetCameraOrbit);
}

// The rejected press at 0.10 must not restart the window. The press at 0.15 comes only 0.05 s
// after it, yet is accepted because it is measured from 0.00. "T" and "t" share the one entry.
TEST(InputRouter, DebounceCountsFromTheLastAcceptedPress) {
  NimbrelMacInputRouter router;
  EXPECT_EQ(router.handleKeyDown("t", false, 0.00), A::toggleTurntable360);
  EXPECT_EQ(router.handleKeyDown("t", false, 0.10), std::nullopt);
  EXPECT_EQ(router.handleKeyDown("T", false, 0.15), A::toggleTurntable360);
  EXPECT_EQ(router.lastTriggerTime().at("t"), 0.15);
  // Exactly one window later is accepted.
  EXPECT_EQ(router.handleKeyDown("t", false, 0.15 + router.debounceSeconds), A::toggleTurntable360);
}

TEST(InputRouter, KeysDebounceIndependently) {
  NimbrelMacInputRouter router;
  EXPECT_EQ(router.handleKeyDown(" ", false, 0.00), A::togglePrimaryPhysics);
  EXPECT_EQ(router.handleKeyDown("r", false, 0.01), A::resetCameraOrbit);
}

TEST(InputRouter, UnmappedKeysAreDebouncedToo) {
  NimbrelMacInputRouter router;
  EXPECT_EQ(router.handleKeyDown("x", false, 1.00), std::nullopt);
  EXPECT_EQ(router.handleKeyDown("x", false, 1.05), std::nullopt);
  // Both calls return nullopt whether or not debounce applies, so the stored time is the real
  // check: it stays at 1.00 because the press at 1.05 was dropped.
  EXPECT_EQ(router.lastTriggerTime().at("x"), 1.00);
}

TEST(InputRouter, DebounceWindowIsAdjustable) {
  NimbrelMacInputRouter router;
  // With a zero window an elapsed time of 0 already counts as long enough, so two presses at the
  // same instant both pass.
  router.debounceSeconds = 0.0;
  EXPECT_EQ(router.handleKeyDown("1", false, 5.0), A::switchPreset1);
  EXPECT_EQ(router.handleKeyDown("1", false, 5.0), A::switchPreset1);
}

TEST(InputRouter, KeyUpAndFocusLossTrackHeldKeys) {
  NimbrelMacInputRouter router;
  router.handleKeyDown("R", false, 0.0);
  router.handleKeyDown("m", false, 0.0);
  EXPECT_EQ(router.activeKeys(), (std::set<std::string>{"m", "r"}));
  router.handleKeyUp("R");
  EXPECT_EQ(router.activeKeys(), (std::set<std::string>{"m"}));
  router.flushOnFocusLoss();
  EXPECT_TRUE(router.activeKeys().empty());
  // Losing focus empties the held keys but keeps both trigger times, so debounce carries on across
  // a focus change.
  EXPECT_EQ(router.lastTriggerTime().size(), 2u);
}

TEST(InputRouter, MalformedKeyStringsAreHarmless) {
  NimbrelMacInputRouter router;
  // The keys are an invalid byte, a cut-off sequence, a stray continuation byte, an encoded
  // surrogate, an embedded NUL (hence the explicit length 3) and a very long string. Time moves on
  // by a second per key so that debounce plays no part.
  const std::vector<std::string> keys = {std::string("\xFF"),    std::string("\xC3"),
                                         std::string("r\x80"),   std::string("\xED\xA0\x80"),
                                         std::string("a\0b", 3), std::string(100000, 'R')};
  double now = 0.0;
  for (const auto& key : keys) {
    EXPECT_EQ(router.handleKeyDown(key, false, now += 1.0), std::nullopt);
    router.handleKeyUp(key);
  }
  // Empty only if key-up folds each malformed string to the same key that key-down recorded.
  EXPECT_TRUE(router.activeKeys().empty());
  EXPECT_EQ(router.handleKeyDown("r", false, now + 1.0), A::resetCameraOrbit);
}

}  // namespace
}  // namespace nimbrel
