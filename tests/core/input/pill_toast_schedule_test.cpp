/*
 * Drives a toast schedule along hand-written timelines with the time passed in as plain seconds.
 * Each flash shows its text at once and leaves a clear due 3.4 s later; expire runs the clears
 * that are due, and a clear removes the toast only if its own text is still showing. Clears are
 * therefore matched by text and not by flash, which explains the results for replaced and repeated
 * toasts.
 */
#include "core/input/pill_toast_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nimbrel {
namespace {

// One step of a toast timeline: at `at` seconds, flash `flash` (if any), then expire, and expect
// `shown` on screen.
struct Step {
  double at;
  // No value means nothing is flashed at this step, while an empty string is a real toast with
  // empty text.
  std::optional<std::string> flash;
  std::optional<std::string> shown;
};

struct Timeline {
  const char* name;
  std::vector<Step> steps;
};

TEST(PillToastSchedule, FollowsTheTimelines) {
  const std::vector<Timeline> timelines = {
      {"one toast stays 3.4 s",
       {{0.0, "A", "A"}, {3.39, {}, "A"}, {3.4, {}, std::nullopt}, {9.0, {}, std::nullopt}}},
      {"a newer toast replaces at once and is not cut short by the older clear",
       {{0.0, "A", "A"}, {1.0, "B", "B"}, {3.4, {}, "B"}, {4.39, {}, "B"}, {4.4, {}, std::nullopt}}},
      {"the same text twice goes 3.4 s after the first flash",
       {{0.0, "A", "A"}, {1.0, "A", "A"}, {3.39, {}, "A"}, {3.4, {}, std::nullopt}, {4.4, {}, std::nullopt}}},
      {"a clear found late still runs, and a text flashed again after it starts over",
       {{0.0, "A", "A"},
        {1.0, "B", "B"},
        {1.5, "A", "A"},
        {10.0, {}, std::nullopt},
        {11.0, "A", "A"},
        {14.39, {}, "A"},
        {14.4, {}, std::nullopt}}},
      {"an empty text is a toast too", {{0.0, "", ""}, {3.4, {}, std::nullopt}}},
  };
  for (const Timeline& timeline : timelines) {
    SCOPED_TRACE(timeline.name);
    PillToastSchedule toast;
    // One schedule lives through the whole timeline, so clears left by earlier steps are still
    // pending in later ones. Steps must be in time order.
    for (const Step& step : timeline.steps) {
      SCOPED_TRACE(step.at);
      if (step.flash) toast.flash(*step.flash, step.at);
      toast.expire(step.at);
      EXPECT_EQ(toast.text(), step.shown);
    }
  }
}

TEST(PillToastSchedule, ReportsChangesAndTheNextDeadline) {
  PillToastSchedule toast;
  EXPECT_EQ(toast.nextDeadline(), std::nullopt);
  toast.flash("A", 2.0);
  toast.flash("B", 3.0);
  EXPECT_DOUBLE_EQ(*toast.nextDeadline(), 5.4);
  // A is due at 2.0 + 3.4 = 5.4 and B at 6.4. The first expire uses up A's clear without changing
  // the screen, so it returns false, yet the next deadline still moves on to 6.4.
  EXPECT_FALSE(toast.expire(5.4)) << "the clear of A finds B and leaves it";
  EXPECT_DOUBLE_EQ(*toast.nextDeadline(), 6.4);
  EXPECT_TRUE(toast.expire(6.4));
  EXPECT_EQ(toast.nextDeadline(), std::nullopt);
  EXPECT_FALSE(toast.expire(100.0));
}

}  // namespace
}  // namespace nimbrel
