// Reciprocal square root as the processor's estimate refined by one Newton-Raphson step. Used
// for the baked normals and the sky's sun direction so both normalise the same way.
#pragma once

#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace nimbrel {

inline float reciprocalSqrtEstimate(float s) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
  return 1.0f / std::sqrt(s);
#endif
}

// r' = r (1.5 - 0.5 s r^2)
inline float refinedReciprocalSqrt(float s) {
  const float r = reciprocalSqrtEstimate(s);
  return r * (1.5f - 0.5f * s * (r * r));
}

}  // namespace nimbrel
