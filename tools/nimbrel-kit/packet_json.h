// JSON form of a co-op state packet for the packet and bot commands, and the strict number
// parsing those commands share.
#pragma once

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/peer/zero_server_state_packet.h"

namespace nimbrel::cli {

// The float's shortest decimal form carried over to the double JSON stores, so 0.1f prints as
// 0.1 rather than 0.10000000149011612. NaN and infinities have no JSON form and print as null.
inline nlohmann::json floatJson(float v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::strtod(std::string(text, result.ptr).c_str(), nullptr);
}

inline nlohmann::json packetJson(const ZeroServerStatePacket& p) {
  return {
      {"magic", p.magic},
      {"modeRaw", p.modeRaw},
      {"playerSlot", p.playerSlot},
      {"tick", p.tick},
      {"posX", floatJson(p.posX)},
      {"posY", floatJson(p.posY)},
      {"posZ", floatJson(p.posZ)},
      {"yawRad", floatJson(p.yawRad)},
      {"pitchRad", floatJson(p.pitchRad)},
      {"velX", floatJson(p.velX)},
      {"velZ", floatJson(p.velZ)},
      {"actionFlags", p.actionFlags},
      {"scoreValue", p.scoreValue},
      {"timestampMs", p.timestampMs},
  };
}

// A float written out in full: "1e39" is out of range rather than infinity, "nan" and "inf"
// are taken literally. A value below the normal range ("1e-45", as the smallest float prints)
// rounds to the nearest float or to zero, as JSON readers do; only an overflow is refused.
inline std::optional<float> parseFloatInRange(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || (errno == ERANGE && std::isinf(v))) return std::nullopt;
  return v;
}

// Comma-separated floats, exactly `count` of them.
inline std::optional<std::vector<float>> parseFloatTuple(const std::string& text, std::size_t count) {
  std::vector<float> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const auto v =
        parseFloatInRange(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!v) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// A whole decimal integer within [lo, hi].
inline std::optional<long long> parseIntegerInRange(const std::string& text, long long lo, long long hi) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace nimbrel::cli
