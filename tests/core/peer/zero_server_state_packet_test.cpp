/*
 * Pins down the 48-byte wire format of a state packet and the numbering of the match modes. One
 * sample packet is encoded and compared byte by byte, then decoded and compared field by field.
 * Decoding checks the length and the magic but passes the mode byte through unchecked. Peers rely
 * on this layout, so a change that breaks these expectations also breaks exchange with builds that
 * use the old one.
 */
#include "core/peer/zero_server_state_packet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace nimbrel {
namespace {

// The tick and flags have four different bytes each, so a wrong byte order shows. The floats are
// exact in binary, which allows exact comparison.
ZeroServerStatePacket samplePacket() {
  return ZeroServerStatePacket(ZeroServerMatchMode::bastionDefense4P, 7, 0x01020304u, {1.5f, -2.25f, 3.0f},
                               0.5f, -0.125f, {4.0f, -8.0f}, 0xA0B0C0D0u, -2, 0xFFFFFFFEu);
}

TEST(MatchMode, RawValuesRoundTripInTableOrder) {
  const ZeroServerMatchMode expected[] = {
      ZeroServerMatchMode::dominoesMatch4P, ZeroServerMatchMode::golfMatchPlay1v1,
      ZeroServerMatchMode::stormRescueCoop2P, ZeroServerMatchMode::bastionDefense4P,
      ZeroServerMatchMode::workshopReview2P};
  for (std::uint8_t raw = 1; raw <= 5; ++raw) {
    // Raw values start at 1, hence the index of raw - 1; 0 stays free and maps to no mode.
    ASSERT_EQ(matchModeFromRaw(raw), expected[raw - 1]);
    EXPECT_EQ(rawValue(expected[raw - 1]), raw);
    EXPECT_EQ(matchModeFromName(matchModeName(expected[raw - 1])), expected[raw - 1]);
  }
  EXPECT_EQ(matchModeFromRaw(0), std::nullopt);
  EXPECT_EQ(matchModeFromRaw(6), std::nullopt);
  EXPECT_EQ(matchModeFromRaw(255), std::nullopt);
  EXPECT_EQ(matchModeName(ZeroServerMatchMode::stormRescueCoop2P), "stormRescueCoop2P");
  // Name lookup is case-sensitive.
  EXPECT_EQ(matchModeFromName("StormRescueCoop2P"), std::nullopt);
}

TEST(StatePacket, ConstructorStampsMagicAndMode) {
  const auto p = samplePacket();
  EXPECT_EQ(p.magic, 0x4E4D);
  EXPECT_EQ(p.modeRaw, 4);
  EXPECT_EQ(p.position(), (Vec3f{1.5f, -2.25f, 3.0f}));
  EXPECT_EQ(p.velocityXZ(), (Vec2f{4.0f, -8.0f}));
}

TEST(StatePacket, WireLayoutIsLittleEndianInFieldOrder) {
  const auto bytes = samplePacket().encodeBinary();
  ASSERT_EQ(bytes.size(), 48u);
  const std::vector<std::uint8_t> expected = {
      0x4D, 0x4E, 0x04, 0x07,  // magic, mode, slot
      0x04, 0x03, 0x02, 0x01,  // tick
      0x00, 0x00, 0xC0, 0x3F,  // 1.5
      0x00, 0x00, 0x10, 0xC0,  // -2.25
      0x00, 0x00, 0x40, 0x40,  // 3.0
      0x00, 0x00, 0x00, 0x3F,  // 0.5
      0x00, 0x00, 0x00, 0xBE,  // -0.125
      0x00, 0x00, 0x80, 0x40,  // 4.0
      0x00, 0x00, 0x00, 0xC1,  // -8.0
      0xD0, 0xC0, 0xB0, 0xA0,  // flags
      0xFE, 0xFF, 0xFF, 0xFF,  // score -2
      0xFE, 0xFF, 0xFF, 0xFF,  // timestamp
  };
  // The encoded bytes are copied into a vector so that both sides have the same type.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(StatePacket, RoundTripKeepsEveryField) {
  const auto p = samplePacket();
  const auto bytes = p.encodeBinary();
  EXPECT_EQ(ZeroServerStatePacket::decodeBinary(bytes), p);

  // Values at the edges of their types: a signed minimum, an infinity and the smallest denormal
  // must pass through without being clamped or flushed to zero.
  ZeroServerStatePacket extremes;
  extremes.tick = UINT32_MAX;
  extremes.scoreValue = std::numeric_limits<std::int32_t>::min();
  extremes.posX = -0.0f;
  extremes.yawRad = std::numeric_limits<float>::infinity();
  extremes.velZ = std::numeric_limits<float>::denorm_min();
  EXPECT_EQ(ZeroServerStatePacket::decodeBinary(extremes.encodeBinary()), extremes);
}

TEST(StatePacket, NaNTravelsButIsNotEqualToItself) {
  ZeroServerStatePacket p;
  p.posY = std::nanf("");
  const auto decoded = ZeroServerStatePacket::decodeBinary(p.encodeBinary());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(std::isnan(decoded->posY));
  // Equality compares the floats as numbers, so a packet holding a NaN differs even from its own
  // copy. Check such a packet by its fields, as above.
  EXPECT_FALSE(*decoded == p);
}

TEST(StatePacket, DecodeRejectsWrongLengthOrMagic) {
  const auto good = samplePacket().encodeBinary();
  std::vector<std::uint8_t> bytes(good.begin(), good.end());

  EXPECT_FALSE(ZeroServerStatePacket::decodeBinary({}).has_value());
  // The length must be exactly 48: 0, 47 and 49 bytes are each refused.
  EXPECT_FALSE(ZeroServerStatePacket::decodeBinary(std::span(bytes).first(47)).has_value());
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(ZeroServerStatePacket::decodeBinary(longer).has_value());
  auto swapped = bytes;
  // The magic in the opposite byte order reads as 0x4D4E and is refused.
  std::swap(swapped[0], swapped[1]);
  EXPECT_FALSE(ZeroServerStatePacket::decodeBinary(swapped).has_value());
}

TEST(StatePacket, DecodeIgnoresUnknownModes) {
  auto bytes = samplePacket().encodeBinary();
  for (std::uint8_t mode : {0, 9, 255}) {
    // Byte 2 holds the mode, straight after the two magic bytes. A packet that decodes may
    // therefore carry a mode that matchModeFromRaw maps to nothing.
    bytes[2] = mode;
    const auto p = ZeroServerStatePacket::decodeBinary(bytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->modeRaw, mode);
  }
}

}  // namespace
}  // namespace nimbrel
