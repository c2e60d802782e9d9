/*
 * Builds a room invite from a prefix and the blueprint's content. The hash runs over the package's
 * sha256Prefix, then "|", then the title, so changing that order changes every room code.
 */
#include "core/blueprint/nimbrel_cloudflare_room_link.h"

#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/endpoints.h"
#include "core/util/fnv1a.h"
#include "core/util/unicode_text.h"

namespace nimbrel::NimbrelCloudflareRoomLink {

std::string roomPrefix(std::string_view prefix) {
  std::string out;
  for (char c : unicodeUppercased(prefix)) {
    if (out.size() == 3) break;
    if (c >= 'A' && c <= 'Z') out.push_back(c);
  }
  out.resize(3, 'S');
  return out;
}

std::string roomSuffix(std::uint64_t hash) {
  // Each character takes five bits. Hash 33 gives the indices 1, 1 and 0, so "BBA"; bits above the
  // lowest 15 have no effect.
  return {alphabet[hash % 32], alphabet[(hash / 32) % 32], alphabet[(hash / 1024) % 32]};
}

CloudflareRoomInvite makeInvite(std::string_view prefix, const Nimbrel3DBlueprint& blueprint) {
  const auto package = NimbrelUGCShareCodec::encode(blueprint);
  const std::uint64_t hash = fnv1a64(blueprint.title, fnv1a64("|", fnv1a64(package.sha256Prefix)));
  const std::string roomCode = roomPrefix(prefix) + "-" + roomSuffix(hash);
  return {roomCode, hubBaseUrl() + "/room/" + roomCode, relayBaseUrl() + "/room/" + roomCode};
}

}  // namespace nimbrel::NimbrelCloudflareRoomLink
