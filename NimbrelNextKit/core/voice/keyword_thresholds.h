// Detection thresholds of the keyword listener: how much more likely than any other sound a
// phrase must be before it counts as spoken. The values were tuned on synthetic recordings; see
// keyword_thresholds.cpp for how.
#pragma once

#include <string_view>

namespace nimbrel {

// A threshold at or above this keeps the phrase out of the search.
inline constexpr double kKeywordNeverLog10 = 10.0;

// log10 of the phrase's threshold (a ratio of probabilities, so always negative). A phrase with
// a tuned value gets it; any other phrase gets a value from its length in phones.
double keywordThresholdLog10(std::string_view phrase, int phoneCount);

}  // namespace nimbrel
