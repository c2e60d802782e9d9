// How long this process has been running, from the kernel's record of its start: covers the
// dynamic loading before main() that a clock started in main() would miss.
#pragma once

#include <optional>
#include <string_view>

namespace cragline {

// The start time field (22, in clock ticks since boot) of a /proc/<pid>/stat line, or nothing
// when the line is cut short or the field is not a number. Fields are counted from the last
// ')', since the command name in parentheses may itself hold spaces and parentheses.
std::optional<double> startTicksFromStat(std::string_view stat);

// Seconds since the kernel started this process, or nothing when /proc/self/stat cannot be read
// or parsed.
std::optional<double> secondsSinceProcessStart();

}  // namespace cragline
