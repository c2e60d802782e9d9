// Any byte string as a replay package; whatever decodes must encode and decode to itself.
#include <cstdint>
#include <cstdlib>

#include "core/reel/replay_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel::NimbrelDailyChallengeSeed;
  const auto package = decodeReplay({data, size});
  if (!package) return 0;
  if (const auto again = encodeReplayUnder50KB(*package)) {
    const auto back = decodeReplay(*again);
    if (!back || !(*back == *package)) std::abort();
  }
  return 0;
}
