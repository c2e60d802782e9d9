// The portfolio's voice domains, one per app, each with its own phrase table. This program's
// domain is `cragline`. Raw values equal the case names.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace nimbrel {

enum class VoiceAppDomain {
  hearthplan,
  glowfest,
  giftgrove,
  windbench,
  tickwright,
  orbitarium,
  platepress,
  toppleline,
  millcraft,
  reefglass,
  fairwaylab,
  bastionfield,
  kilnworks,
  loomcraft,
  orchardkeep,
  beaconcove,
  canopyrig,
  cragline,
  skyforge,
};

inline constexpr std::size_t kVoiceAppDomainCount = 19;

// Every domain in case-list order.
const std::array<VoiceAppDomain, kVoiceAppDomainCount>& allVoiceAppDomains();

std::string_view rawValue(VoiceAppDomain domain);
// Exact, case-sensitive match of a raw value.
std::optional<VoiceAppDomain> voiceAppDomainFromRawValue(std::string_view raw);

// One row of a domain's phrase table. A row without keywords is the domain's default: it
// answers every phrase that reaches it, so a domain that has one never falls back.
struct VoiceIntent {
  std::span<const std::string_view> keywords;  // lower case, tried in order
  std::string_view actionID;
  std::string_view slotValue;
  std::string_view spokenReply;
};

// The domain's intents in matching order.
std::span<const VoiceIntent> voiceIntents(VoiceAppDomain domain);
// The sentence the fallback speaks when no keyword matched.
std::string_view voiceHint(VoiceAppDomain domain);
// Three or four short phrases offered as one-tap commands.
std::span<const std::string_view> quickCommands(VoiceAppDomain domain);

}  // namespace nimbrel
