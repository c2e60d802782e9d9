// Narrowing a number read from JSON (always a double) into the field a record stores it in: a
// 32-bit float, or a whole 64-bit integer written with or without a fraction ("1" or "1.0").
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace nimbrel {

// Values of at least this magnitude round to an infinite float; everything below rounds to a
// finite one. The largest float's shortest decimal form, 3.4028235e+38, reads back as a double a
// little above FLT_MAX, so FLT_MAX itself cannot be the limit: it lies halfway to the next power
// of two.
inline constexpr double kFloatRoundsToInfinity = 0x1.ffffffp+127;

// The float nearest to `d`, or nothing when `d` is NaN or would round to an infinite float.
inline std::optional<float> floatFromJsonNumber(double d) {
  if (!(std::fabs(d) < kFloatRoundsToInfinity)) return std::nullopt;
  // Between FLT_MAX and the limit the nearest float is FLT_MAX; narrowing there is left to the
  // compiler by the language, so it is spelled out.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::fabs(d) > kMax)
    return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// `d` as a 64-bit integer when it is a whole number within range, otherwise nothing.
inline std::optional<std::int64_t> wholeNumberFromJsonNumber(double d) {
  // -2^63 is the smallest int64 and exactly a double; 2^63 is the first double above the range.
  constexpr double kLow = -9223372036854775808.0;
  constexpr double kHigh = 9223372036854775808.0;
  if (!std::isfinite(d) || d != std::trunc(d) || d < kLow || d >= kHigh) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace nimbrel
