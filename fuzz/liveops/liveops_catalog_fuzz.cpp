// Any served body: decoding either yields a catalog whose fields came from the body, or nothing.
#include <cstdint>
#include <span>

#include "core/liveops/live_ops_catalog_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto payload = nimbrel::NimbrelLiveOpsCatalogData::decodePayload(std::span<const std::uint8_t>(data, size));
  if (payload) {
    for (const auto& drop : payload->drops) {
      if (drop.id.size() > size) __builtin_trap();
    }
  }
  return 0;
}
