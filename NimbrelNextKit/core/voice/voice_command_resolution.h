// The result of parsing one phrase in a voice domain: the one record the voice subsystem hands
// on (director, sheet, control pill, the app's action mapping).
#pragma once

#include <string>

#include "core/voice/voice_app_domain.h"

namespace nimbrel {

struct VoiceCommandResolution {
  std::string transcript;  // the phrase exactly as given
  VoiceAppDomain domain;
  std::string actionID;  // "unknown" when nothing matched
  std::string slotValue;
  std::string spokenReply;
  float confidence;  // 0.94 for a match, 0.4 for the fallback
  double parseMs;    // time the parse took

  friend bool operator==(const VoiceCommandResolution&, const VoiceCommandResolution&) = default;
};

}  // namespace nimbrel
