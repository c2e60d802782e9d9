/*
 * Converts a state packet to and from its 48-byte wire form. A Writer or Reader walks the buffer
 * with a running offset, so the sequence of calls alone decides where each field sits.
 * encodeBinary and decodeBinary must therefore list the same fields in the same order and widths.
 * Neither helper checks bounds; the fixed array size and the length test in decodeBinary keep them
 * inside the buffer.
 */
#include "core/peer/zero_server_state_packet.h"

#include <bit>

namespace nimbrel {

namespace {

// Fields are packed one byte at a time so the wire form is the same on any host byte order.
class Writer {
 public:
  explicit Writer(std::array<std::uint8_t, ZeroServerStatePacket::expectedByteSize>& out) : out_(out) {}
  void u8(std::uint8_t v) { out_[at_++] = v; }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
  }
  // Sends the exact bit pattern, so negative zero and NaN payloads are not normalised on the way.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

 private:
  std::array<std::uint8_t, ZeroServerStatePacket::expectedByteSize>& out_;
  std::size_t at_ = 0;
};

// Mirrors Writer. It only views the caller's bytes, which must outlive it.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t u8() { return in_[at_++]; }
  std::uint16_t u16() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order, and both calls advance the offset.
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (static_cast<std::uint16_t>(u8()) << 8));
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= static_cast<std::uint32_t>(u8()) << shift;
    return v;
  }
  float f32() { return std::bit_cast<float>(u32()); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

ZeroServerStatePacket::ZeroServerStatePacket(ZeroServerMatchMode mode, std::uint8_t playerSlot,
                                             std::uint32_t tick, Vec3f position, float yawRad, float pitchRad,
                                             Vec2f velocityXZ, std::uint32_t actionFlags,
                                             std::int32_t scoreValue, std::uint32_t timestampMs)
    : magic(kMagic),
      modeRaw(rawValue(mode)),
      playerSlot(playerSlot),
      tick(tick),
      posX(position.x),
      posY(position.y),
      posZ(position.z),
      yawRad(yawRad),
      pitchRad(pitchRad),
      velX(velocityXZ.x),
      velZ(velocityXZ.y),
      actionFlags(actionFlags),
      scoreValue(scoreValue),
      timestampMs(timestampMs) {}

std::array<std::uint8_t, ZeroServerStatePacket::expectedByteSize> ZeroServerStatePacket::encodeBinary()
    const {
  std::array<std::uint8_t, expectedByteSize> out{};
  Writer w(out);
  // Offsets that follow from this order: magic 0, mode 2, slot 3, tick 4, seven floats from 8,
  // flags 36, score 40, timestamp 44, ending at 48. The magic 0x4E4D goes out as 4D 4E.
  w.u16(magic);
  w.u8(modeRaw);
  w.u8(playerSlot);
  w.u32(tick);
  w.f32(posX);
  w.f32(posY);
  w.f32(posZ);
  w.f32(yawRad);
  w.f32(pitchRad);
  w.f32(velX);
  w.f32(velZ);
  w.u32(actionFlags);
  // The cast keeps the two's complement bits, so -1 travels as four FF bytes and decodes back to
  // -1.
  w.u32(static_cast<std::uint32_t>(scoreValue));
  w.u32(timestampMs);
  return out;
}

std::optional<ZeroServerStatePacket> ZeroServerStatePacket::decodeBinary(std::span<const std::uint8_t> data) {
  // Must come before any read, as Reader does not check its offset against the length.
  if (data.size() != expectedByteSize) return std::nullopt;
  Reader r(data);
  ZeroServerStatePacket p;
  p.magic = r.u16();
  if (p.magic != kMagic) return std::nullopt;
  p.modeRaw = r.u8();
  p.playerSlot = r.u8();
  p.tick = r.u32();
  p.posX = r.f32();
  p.posY = r.f32();
  p.posZ = r.f32();
  p.yawRad = r.f32();
  p.pitchRad = r.f32();
  p.velX = r.f32();
  p.velZ = r.f32();
  p.actionFlags = r.u32();
  p.scoreValue = static_cast<std::int32_t>(r.u32());
  p.timestampMs = r.u32();
  return p;
}

}  // namespace nimbrel
