/*
 * Subtracts the process's start tick, converted to seconds, from the boot clock's current reading.
 * Parsing is kept apart from reading the file, so the parser works on any text, and a failure in
 * either step ends as an empty optional.
 */
#include "harness/process_start_time.h"

#include <unistd.h>

#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace cragline {

std::optional<double> startTicksFromStat(std::string_view stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // The state (field 3) follows ") "; walk to field 22 one space-separated field at a time.
  std::string_view rest = stat.substr(close + 1);
  for (int field = 3; field <= 22; ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    // The last field has no space after it: find() then gives npos, which min() turns into the
    // remaining length.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (field == 22) {
      const std::string_view text = rest.substr(0, end);
      unsigned long long ticks = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ticks);
      if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
      return static_cast<double>(ticks);
    }
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<double> secondsSinceProcessStart() {
  std::ifstream file("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::optional<double> ticks = startTicksFromStat(stat);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  // The boot clock matches the start ticks, as both include time spent suspended. At 100 ticks per
  // second, tick 12345 is 123.45 s; read at 125.00 s, the result is 1.55.
  if (!ticks || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
         *ticks / static_cast<double>(ticksPerSecond);
}

}  // namespace cragline
