// Offline phrase-to-action resolution: a deterministic keyword match over the domain's table,
// no network and no model. Stateless; callable from any thread.
#pragma once

#include <string_view>

#include "core/voice/voice_command_resolution.h"

namespace nimbrel::NimbrelVoiceIntentParser {

inline constexpr float kMatchConfidence = 0.94f;
inline constexpr float kFallbackConfidence = 0.4f;
inline constexpr std::string_view kUnknownAction = "unknown";

// Lower-cases the phrase (full Unicode, root locale) and returns the first intent, in table
// order, with a keyword that occurs anywhere in it as a plain substring; otherwise the domain's
// default intent or the fallback. Nothing is trimmed or split into words.
VoiceCommandResolution parse(std::string_view transcript, VoiceAppDomain domain);

}  // namespace nimbrel::NimbrelVoiceIntentParser
