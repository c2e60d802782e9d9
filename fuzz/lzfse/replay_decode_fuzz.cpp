// Any byte string as a replay package, and as the package JSON that `nimbrel-kit replay encode`
// reads; whatever decodes must encode and decode to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/reel/replay_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  using namespace nimbrel::NimbrelDailyChallengeSeed;
  if (const auto package = decodeReplay({data, size})) {
    if (const auto again = encodeReplayUnder50KB(*package)) {
      const auto back = decodeReplay(*again);
      if (!back || !(*back == *package)) std::abort();
    }
  }
  if (const auto package = replayPackageFromJson({reinterpret_cast<const char*>(data), size})) {
    // The reader only accepts valid UTF-8 and finite floats, so every package it returns can be
    // written back.
    const auto json = replayPackageJson(*package);
    if (!json) std::abort();
    const auto back = replayPackageFromJson(*json);
    if (!back || !(*back == *package)) std::abort();
  }
  return 0;
}
