// Room invites: a short room code derived only from a blueprint and a prefix, and the two
// addresses that belong to it (the hub's browser preview and the relay's WebSocket room).
// Equal blueprints with equal prefixes give the same invite on every device.
#pragma once

#include <string>
#include <string_view>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel {

struct CloudflareRoomInvite {
  std::string roomCode;           // "ABC-XYZ": 3 letters, "-", 3 characters of the alphabet
  std::string previewURL;         // hub base URL + "/room/" + roomCode
  std::string relayWebSocketURL;  // relay base URL + "/room/" + roomCode

  friend bool operator==(const CloudflareRoomInvite&, const CloudflareRoomInvite&) = default;
};

namespace NimbrelCloudflareRoomLink {

// Capital letters without I and O, then the digits 2 to 9: nothing that reads like another
// character.
inline constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The 3-letter prefix: upper-cased (full Unicode case mapping), letters A to Z kept, first 3
// taken, padded with "S". Letters outside A to Z are dropped so the URLs stay plain.
std::string roomPrefix(std::string_view prefix);

// The 3-character suffix for a 64-bit hash, lowest five bits first.
std::string roomSuffix(std::uint64_t hash);

// Uses the hub and relay base URLs of core/util/endpoints.h.
CloudflareRoomInvite makeInvite(std::string_view prefix, const Nimbrel3DBlueprint& blueprint);

}  // namespace NimbrelCloudflareRoomLink

}  // namespace nimbrel
