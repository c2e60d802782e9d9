/*
 * Reads a date, optionally with a time, fraction and zone, from left to right. The helpers move a
 * shared position only past what they accept, so an optional part can be tried without losing the
 * place. Each part is added to the day in nanoseconds, and a result is given only when the whole
 * text has been used.
 */
#include "core/util/iso8601.h"

#include <cctype>

namespace nimbrel {

namespace {

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  const auto y = digits(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  const auto m = digits(text, pos, 2);
  if (!m || !expect(text, pos, '-')) return std::nullopt;
  const auto d = digits(text, pos, 2);
  if (!d) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  // Refuses days the calendar lacks, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  // system_clock counts nanoseconds in 64 bits: about the years 1678 to 2261. Outside that a time
  // point would overflow, so such dates are refused rather than wrapped.
  if (*y < 1678 || *y > 2261) return std::nullopt;
  sys_time<nanoseconds> when = sys_days{date};
  // A date alone means midnight UTC.
  if (pos == text.size()) return time_point_cast<system_clock::duration>(when);

  if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
  ++pos;
  const auto hh = digits(text, pos, 2);
  if (!hh || !expect(text, pos, ':')) return std::nullopt;
  const auto mm = digits(text, pos, 2);
  if (!mm) return std::nullopt;
  int ss = 0;
  // Seconds are optional: without a colon pos stays put, and the fraction or zone is read from
  // there.
  if (expect(text, pos, ':')) {
    const auto s = digits(text, pos, 2);
    if (!s) return std::nullopt;
    ss = *s;
  }
  if (*hh > 23 || *mm > 59 || ss > 60) return std::nullopt;  // 60: a leap second, read as the next second
  when += hours{*hh} + minutes{*mm} + seconds{ss};
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    std::int64_t fraction = 0;
    // The place value of the last digit read: ".25" adds 200000000 and 50000000 ns. Digits after
    // the ninth are passed over without effect.
    std::int64_t scale = 1000000000;
    const std::size_t start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      if (scale > 1) {
        scale /= 10;
        fraction += (text[pos] - '0') * scale;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    when += nanoseconds{fraction};
  }
  // A time without a zone is taken as UTC.
  if (pos == text.size()) return time_point_cast<system_clock::duration>(when);
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '+' ? 1 : -1;
    ++pos;
    const auto oh = digits(text, pos, 2);
    if (!oh) return std::nullopt;
    // The result is ignored because the colon is optional: "+05:30" and "+0530" read alike.
    expect(text, pos, ':');
    const auto om = digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // Local time is UTC plus the offset, so it is taken off: 12:00+02:00 becomes 10:00 UTC.
    when -= sign * (hours{*oh} + minutes{*om});
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // Only here is the sum cut to the clock's own tick, which is coarser than a nanosecond on some
  // platforms.
  return time_point_cast<system_clock::duration>(when);
}

}  // namespace nimbrel
