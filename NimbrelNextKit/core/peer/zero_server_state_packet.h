// One player's state as it travels between co-op peers: a fixed 48-byte little-endian record
// with no header or checksum, one record per network message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/peer/zero_server_match_mode.h"
#include "core/util/vec.h"

namespace nimbrel {

struct ZeroServerStatePacket {
  static constexpr std::size_t expectedByteSize = 48;
  static constexpr std::uint16_t kMagic = 0x4E4D;

  std::uint16_t magic = kMagic;
  std::uint8_t modeRaw = 0;
  std::uint8_t playerSlot = 0;
  std::uint32_t tick = 0;
  float posX = 0.0f;
  float posY = 0.0f;
  float posZ = 0.0f;
  float yawRad = 0.0f;
  float pitchRad = 0.0f;
  float velX = 0.0f;
  float velZ = 0.0f;
  std::uint32_t actionFlags = 0;
  std::int32_t scoreValue = 0;
  std::uint32_t timestampMs = 0;

  ZeroServerStatePacket() = default;
  ZeroServerStatePacket(ZeroServerMatchMode mode, std::uint8_t playerSlot, std::uint32_t tick, Vec3f position,
                        float yawRad, float pitchRad, Vec2f velocityXZ, std::uint32_t actionFlags,
                        std::int32_t scoreValue, std::uint32_t timestampMs);

  Vec3f position() const { return {posX, posY, posZ}; }
  Vec2f velocityXZ() const { return {velX, velZ}; }

  std::array<std::uint8_t, expectedByteSize> encodeBinary() const;
  // Accepts any byte string: nothing unless it is exactly 48 bytes with the kit's magic. No
  // other field is checked, so unknown modes, any slot and non-finite floats pass.
  static std::optional<ZeroServerStatePacket> decodeBinary(std::span<const std::uint8_t> data);

  // Field-wise; floats compare numerically, so a packet holding a NaN is not equal to itself.
  friend bool operator==(const ZeroServerStatePacket&, const ZeroServerStatePacket&) = default;
};

}  // namespace nimbrel
