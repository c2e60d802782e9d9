// Stored studio profiles come from files any app (or a sync tool) may have written. Any bytes
// must decode to a profile or to nothing; a decoded profile must write back, read back equal,
// merge idempotently and evaluate.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/portfolio/cross_app_rewards.h"
#include "core/portfolio/nimbrel_studio_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nimbrel::NimbrelStudioProfile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto profile = NimbrelStudioProfile::decodeJSON(text);
  if (!profile) return 0;
  const auto bytes = profile->encodeJSON();
  if (!bytes) std::abort();
  if (NimbrelStudioProfile::decodeJSON(*bytes) != profile) std::abort();
  if (NimbrelStudioProfile::mergeCRDT(*profile, *profile) != *profile) std::abort();
  if (profile->canonicalSHA256().size() != 64) std::abort();
  const auto snapshot = nimbrel::evaluatePortfolio(*profile, nimbrel::NimbrelAppID::tidewatch);
  if (snapshot.rewards.size() != 12 || snapshot.discoveryCards.size() != 8) std::abort();
  return 0;
}
