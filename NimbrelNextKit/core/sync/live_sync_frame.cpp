/*
 * Builds outgoing frames, checks and decodes incoming ones, and words the status lines. Received
 * bytes pass isWellFormedUtf8 before they reach the share codec, so malformed text is turned away
 * first. The functions keep no state between calls.
 */
#include "core/sync/live_sync_frame.h"

#include "core/blueprint/nimbrel_ugc_share_codec.h"

namespace nimbrel {

std::vector<std::uint8_t> liveSyncFrame(std::string_view shareCode) {
  // The code is copied as it stands, so it must hold no line feed of its own: the receiver ends a
  // frame at the first one.
  std::vector<std::uint8_t> frame(shareCode.begin(), shareCode.end());
  frame.push_back('\n');
  return frame;
}

bool isWellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t min;
    char32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // min is the smallest code point that needs this length, so C0 80, which gives 0, is refused
      // below as overlong.
      length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      // For example E2 82 AC: cp starts as 2, becomes 0x82, then 0x20AC, which is above min.
      length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
      // A continuation byte in the lead's place, or F8 and above.
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<Nimbrel3DBlueprint> decodeLiveSyncFrame(std::span<const std::uint8_t> frame) {
  // A view of the frame, not a copy. A final line feed is not removed here, and an empty frame
  // passes the check; both are left to the codec.
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  if (!isWellFormedUtf8(text)) return std::nullopt;
  return NimbrelUGCShareCodec::decode(text);
}

namespace LiveSyncStatus {

std::string unavailable(std::string_view reason) {
  return "Bonjour unavailable: " + std::string(reason);
}
std::string hostStarting(std::string_view label) {
  return "Starting Bonjour Host (" + std::string(label) + ")...";
}
std::string hosting(std::string_view label) {
  return "Hosting Live Sync (" + std::string(label) + ")";
}
std::string hostStopped(std::string_view reason) {
  return "Host stopped: " + std::string(reason);
}
std::string synced(std::string_view title) {
  return "Synced live: " + std::string(title);
}
std::string found(std::size_t count) {
  if (count == 0) return std::string(kScanningNoneFound);
  return "Found " + std::to_string(count) + " Nimbrel device(s)";
}
std::string broadcasted(std::int64_t bytes, std::size_t peers) {
  return "Broadcasted " + std::to_string(bytes) + " B to " + std::to_string(peers) + " peer(s)";
}
std::string connecting(std::string_view peer) {
  return "Connecting to " + std::string(peer) + "...";
}
std::string connected(std::string_view peer) {
  return "Connected to " + std::string(peer);
}
std::string cannotConnect(std::string_view peer, std::string_view reason) {
  return "Cannot connect to " + std::string(peer) + ": " + std::string(reason);
}

}  // namespace LiveSyncStatus

}  // namespace nimbrel
