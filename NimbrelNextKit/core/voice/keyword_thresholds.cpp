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
// grid then ran from -20 to -80; "lock belay" was tried above it on its own (+20 to -10): at +5 it
// hears 14 of its 15 recordings and none of the 80 sentences, at 0 it fires in 3 sentences.
// With this table 40 of the 240 recordings are heard right, none as another action, and no
// sentence, silence or noise sets off a phrase: "lock belay" 14 of 15, "haul supply pack" 14,
// "test storm gust" 8, "drop piton anchor" 4. en-us+klatt2 at 175 and 210 wpm is heard in all
// four; the slow formant voices are the hardest for the acoustic model. A value of 10 keeps a
// phrase out of reach: every single keyword fired in unrelated speech or noise more often than
// it added a command heard right.
constexpr std::array<std::pair<std::string_view, double>, 16> kTuned{{
    {"lock belay", 5.0},
    {"drop piton anchor", -20.0},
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
