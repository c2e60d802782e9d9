#include "core/voice/keyword_thresholds.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nimbrel {

namespace {

// Tuned by bench/voice/tune_keyword_thresholds.sh (phone-loop probability 1e-10, dither on): every
// cragline phrase spoken by espeak-ng voices en-us, en, en+m3, en+f2 and en-us+klatt2 at 140, 175
// and 210 words per minute (240 recordings), against 80 recordings of ten unrelated sentences and
// 30 s each of digital silence and white noise, each heard by a fresh recogniser. Thresholds were
// tried on a grid of log10 values; silence and noise never trigger a phrase one grid step above
// its threshold, and within that each threshold hears the most commands right where a command
// heard as another action, or a phrase heard in unrelated speech, costs three right ones. The
// grid then ran from -20 to -80, and left every single keyword out (each fired in unrelated
// speech or noise more often than it added a command heard right; 10 keeps a phrase out of the
// search). The quick commands were then checked through the listener itself, which reports only
// the first phrase of a command: "lock belay" at 0 and "drop piton anchor" at -40 are heard, with
// "haul supply pack" and "test storm gust" at -50, in all four commands of en-us+klatt2 at 175 and
// 210 wpm and en-us at 210 wpm, while the 80 sentences set off 9 detections and 60 s of silence
// or white noise none. Slow formant voices (en, en+m3, en+f2 at 140 wpm) are the hardest for the
// acoustic model and are often missed.
constexpr std::array<std::pair<std::string_view, double>, 16> kTuned{{
    {"lock belay", 0.0},
    {"drop piton anchor", -40.0},
    {"haul supply pack", -50.0},
    {"test storm gust", -50.0},
    {"belay", 10.0},
    {"lock", 10.0},
    {"brake", 10.0},
    {"piton", 10.0},
    {"anchor", 10.0},
    {"clip", 10.0},
    {"haul", 10.0},
    {"pack", 10.0},
    {"pull", 10.0},
    {"storm", 10.0},
    {"gust", 10.0},
    {"wind", 10.0},
}};

}  // namespace

double keywordThresholdLog10(std::string_view phrase, int phoneCount) {
  for (const auto& [text, value] : kTuned) {
    if (text == phrase) return value;
  }
  // Untuned phrases: single words stay out of reach as they did in cragline; longer phrases get
  // a value between the tuned ones, stricter for shorter phrases.
  if (phoneCount < 6) return 10.0;
  return std::max(-50.0, 5.0 - 5.0 * (phoneCount - 6));
}

}  // namespace nimbrel
