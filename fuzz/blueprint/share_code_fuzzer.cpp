// Share codes and deep links from anywhere (pasted text, links, the network): decoding must never
// crash or grow without bound, and whatever decodes must survive a fresh encode/decode unchanged.
// The same bytes also serve as a room-code prefix, whose URLs must stay plain.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/blueprint/nimbrel_cloudflare_room_link.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto blueprint = NimbrelUGCShareCodec::decode(text);
  if (blueprint) {
    const auto package = NimbrelUGCShareCodec::encode(*blueprint);
    if (package.shareCode.empty() || NimbrelUGCShareCodec::decode(package.shareCode) != blueprint)
      std::abort();
  }
  const std::string prefix = NimbrelCloudflareRoomLink::roomPrefix(text.substr(0, 64));
  for (char c : prefix) {
    if (c < 'A' || c > 'Z') std::abort();
  }
  return 0;
}
