// Phrases from the user or a recogniser, in any domain: parsing never fails and always answers
// with the table's row or the fallback. The first byte picks the domain.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/voice/nimbrel_voice_intent_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  if (size == 0) return 0;
  const auto domain = allVoiceAppDomains()[data[0] % kVoiceAppDomainCount];
  const std::string_view phrase(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto r = NimbrelVoiceIntentParser::parse(phrase, domain);
  if (r.transcript != phrase || r.domain != domain || r.actionID.empty() || !(r.parseMs >= 0.0)) std::abort();
  if (r.actionID == "unknown" && (r.confidence != 0.4f || !r.slotValue.empty())) std::abort();
  return 0;
}
