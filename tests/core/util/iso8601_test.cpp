/*
 * Compares an ISO 8601 reader with time points built from one base midnight, then gives it near
 * misses that must yield no value.
 */
#include "core/util/iso8601.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

using std::chrono::system_clock;

TEST(Iso8601, ReadsDatesTimesAndOffsetsStrictly) {
  using namespace std::chrono;
  // Expected values are in UTC. Local 01:02:03 at +01:30 is 23:32:03 the day before, hence base -
  // 28min + 3s; text without an offset is read as UTC.
  const auto base = sys_days{year{2025} / 1 / 31};
  const std::pair<const char*, system_clock::time_point> good[] = {
      {"2025-01-31", base},
      {"2025-01-31T00:00:00Z", base},
      {"2025-01-31T01:02:03Z", base + 1h + 2min + 3s},
      {"2025-01-31T01:02Z", base + 1h + 2min},
      {"2025-01-31t01:02:03.5z", base + 1h + 2min + 3s + 500ms},
      {"2025-01-31T01:02:03+01:30", base - 28min + 3s},
      {"2025-01-31T01:02:03-0200", base + 3h + 2min + 3s},
      {"2025-01-31T01:02:03", base + 1h + 2min + 3s},
  };
  for (auto [text, when] : good) EXPECT_EQ(parseIso8601(text), when) << text;
  for (const char* bad : {"", "2025", "2025-1-31", "2025-02-30", "2025-13-01", "2025-01-31T24:00:00Z",
                          "2025-01-31T01:02:03+25:00", "2025-01-31T01:02:03Zjunk", "2025-01-31T01:02:03.Z",
                          "2025-01-31 01", "tomorrow", "0042-07-04", "9999-12-31T23:59:59Z"}) {
    EXPECT_FALSE(parseIso8601(bad)) << bad;
  }
}

}  // namespace
}  // namespace nimbrel
