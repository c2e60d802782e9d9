// The start time read from a /proc/<pid>/stat line: field 22 counted from the last ')', and
// nothing (never a wrong number) when the line is cut short or the field is not a number.
#include "harness/process_start_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace cragline {
namespace {

// Fields 3 to 21 of a real line, then the start time and the rest.
constexpr std::string_view kTail =
    " S 1 4242 4242 0 -1 4194560 1234 0 0 0 12 3 0 0 20 0 1 0 987654 123456789 2000 18446744073709551615";

struct Case {
  const char* name;
  std::string line;
  std::optional<double> ticks;
};

TEST(ProcessStartTime, ReadsFieldTwentyTwoOrNothing) {
  const Case cases[] = {
      {"plain name", "4242 (cragline3d)" + std::string(kTail), 987654.0},
      {"name with spaces and parentheses", "4242 (a) b (c d))" + std::string(kTail), 987654.0},
      {"line cut before the start time",
       "4242 (cragline3d) S 1 4242 4242 0 -1 4194560 1234 0 0 0 12 3 0 0 20 0 1 0", std::nullopt},
      {"line cut inside the fields", "4242 (cragline3d) S 1 4242", std::nullopt},
      {"nothing after the name", "4242 (cragline3d)", std::nullopt},
      {"no closing parenthesis", "4242 (cragline3d S 1", std::nullopt},
      {"empty", "", std::nullopt},
      {"start time not a number",
       "4242 (x) S 1 4242 4242 0 -1 4194560 1234 0 0 0 12 3 0 0 20 0 1 0 98x654 1 2", std::nullopt},
      {"negative start time", "4242 (x) S 1 4242 4242 0 -1 4194560 1234 0 0 0 12 3 0 0 20 0 1 0 -5 1 2",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(startTicksFromStat(c.line), c.ticks);
  }
}

TEST(ProcessStartTime, ThisProcessStartedAMomentAgo) {
  const std::optional<double> seconds = secondsSinceProcessStart();
  ASSERT_TRUE(seconds.has_value());
  EXPECT_GE(*seconds, 0.0);
  EXPECT_LT(*seconds, 3600.0);
}

}  // namespace
}  // namespace cragline
