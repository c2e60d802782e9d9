/*
 * Picks the first intent in table order that has a keyword somewhere in the lower-cased
 * transcript, or has no keywords at all, and copies its action, slot and reply into the result.
 * With no match, the result carries the unknown action and the domain's hint.
 */
#include "core/voice/nimbrel_voice_intent_parser.h"

#include <chrono>

#include "core/util/unicode_text.h"

namespace nimbrel::NimbrelVoiceIntentParser {

VoiceCommandResolution parse(std::string_view transcript, VoiceAppDomain domain) {
  // A monotonic clock: a wall-clock adjustment during the parse must not produce a negative time.
  const auto start = std::chrono::steady_clock::now();
  const std::string lowered = unicodeLowercased(transcript);

  const VoiceIntent* chosen = nullptr;
  for (const auto& intent : voiceIntents(domain)) {
    // An intent without keywords matches whatever gets this far, so intents after it are never
    // reached.
    if (intent.keywords.empty()) {
      chosen = &intent;
      break;
    }
    for (auto keyword : intent.keywords) {
      // This is a plain substring search: a keyword "lock" would also match "block", and one
      // written with ASCII capitals would never match.
      if (lowered.find(keyword) != std::string::npos) {
        chosen = &intent;
        break;
      }
    }
    if (chosen) break;
  }

  VoiceCommandResolution result{std::string(transcript), domain, {}, {}, {}, 0.0f, 0.0};
  if (chosen) {
    result.actionID = chosen->actionID;
    result.slotValue = chosen->slotValue;
    result.spokenReply = chosen->spokenReply;
    result.confidence = kMatchConfidence;
  } else {
    result.actionID = kUnknownAction;
    result.spokenReply = voiceHint(domain);
    result.confidence = kFallbackConfidence;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  result.parseMs = std::chrono::duration<double, std::milli>(elapsed).count();
  return result;
}

}  // namespace nimbrel::NimbrelVoiceIntentParser
