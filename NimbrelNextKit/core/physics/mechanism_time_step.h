// Frame-time clamps shared by the small mechanism models: a stalled frame never makes a spring
// explode, and a zero, negative or NaN time still moves the mechanism by a millisecond.
#pragma once

#include <algorithm>

namespace nimbrel::mechanism {

// 0.001 for anything below a millisecond (and NaN), otherwise at most `upper`.
inline float clampStep(float dt, float upper) {
  if (!(dt >= 0.001f)) return 0.001f;
  return std::min(dt, upper);
}

}  // namespace nimbrel::mechanism
