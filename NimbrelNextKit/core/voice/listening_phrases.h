// The phrases a keyword listener spots for a voice domain: what a user would say aloud to run one
// of the domain's commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/voice/voice_app_domain.h"

namespace nimbrel {

// One phrase in the form a pronunciation dictionary is keyed by: lower case (full Unicode), every
// character other than a letter, a digit or an apostrophe read as a word break, words joined by
// single spaces. Empty when nothing is left.
std::string normalizedListeningPhrase(std::string_view text);

// The domain's quick commands, then its keywords, each normalised, in table order, without
// repeats or empty entries. A domain whose default intent has no keywords adds nothing for it:
// there is nothing to listen for.
std::vector<std::string> listeningPhrases(VoiceAppDomain domain);

}  // namespace nimbrel
