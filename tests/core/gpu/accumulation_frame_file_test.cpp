/*
 * Checks the binary layout of saved accumulation frames and motion fields, and the errors given
 * for damaged input. Valid data is encoded, probed at fixed byte offsets and decoded back. The
 * failure cases start from one good file and change a single aspect each, so the expected message
 * points to one check in the decoder.
 */
#include "core/gpu/accumulation_frame_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nimbrel {
namespace {

// A 3 × 2 frame: 6 pixels of 4 colour bytes run from 0 to 230, and position w alternates between 1
// and 0 so both values pass through the file.
AccumulationFrame sampleFrame() {
  AccumulationFrame f;
  f.header.width = 3;
  f.header.height = 2;
  f.header.viewProj.columns[3] = {1.5f, -2, 0.25f, 1};
  f.header.blendAlpha = 0.3f;
  for (int i = 0; i < 24; ++i) f.colourBGRA.push_back(static_cast<std::uint8_t>(i * 10));
  for (int i = 0; i < 6; ++i) f.position.push_back({static_cast<float>(i), -1, 0.5f, i % 2 ? 0.0f : 1.0f});
  return f;
}

// Writes the low byte first, matching the file's byte order whatever the host uses.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(AccumulationFrameFile, FramesAndMotionRoundTripInTheDocumentedLayout) {
  const AccumulationFrame f = sampleFrame();
  const auto bytes = encodeAccumulationFrame(f);
  // The header is 84 bytes; each pixel adds 4 bytes of colour and 16 of position, so 84 + 120 =
  // 204.
  ASSERT_EQ(bytes.size(), 84u + 6 * 20);
  EXPECT_EQ(std::memcmp(bytes.data(), "NKAF\x01\0\0\0\x03\0\0\0\x02\0\0\0", 16), 0);
  float translationX;
  std::memcpy(&translationX, bytes.data() + 16 + 48, 4);  // column 3, x
  EXPECT_EQ(translationX, 1.5f);
  EXPECT_EQ(bytes[84 + 23], 230) << "colour follows the header";
  const auto back = decodeAccumulationFrame(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->header.viewProj, f.header.viewProj);
  EXPECT_EQ(back->header.blendAlpha, 0.3f);
  EXPECT_EQ(back->colourBGRA, f.colourBGRA);
  EXPECT_EQ(back->position, f.position);

  const std::vector<Vec2f> motion{{0.25f, -0.5f}, {0, 0}};
  const auto motionBytes = encodeMotionField(2, 1, motion);
  EXPECT_EQ(std::memcmp(motionBytes.data(), "NKMV", 4), 0);
  const auto field = decodeMotionField(motionBytes);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->motion, motion);
}

TEST(AccumulationFrameFile, BadFilesGetAClearError) {
  const auto good = encodeAccumulationFrame(sampleFrame());
  // Changes only the declared size and leaves the payload alone: 3 × 3 then needs 84 + 9 × 20 =
  // 264 bytes while 204 are present.
  auto withSize = [&](std::uint32_t w, std::uint32_t h) {
    auto b = good;
    putU32(b, 8, w);
    putU32(b, 12, h);
    return b;
  };
  auto withVersion = good;
  putU32(withVersion, 4, 2);
  auto wrongMagic = good;
  wrongMagic[0] = 'X';
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "not a frame file"},
      {"wrong magic", wrongMagic, "not a frame file"},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 83), "not a frame file"},
      {"other version", withVersion, "unsupported version 2"},
      {"zero width", withSize(0, 2), "size is 0"},
      {"side beyond 16384", withSize(16385, 1), "too large"},
      {"too many pixels", withSize(16384, 16384), "too large"},
      {"pixels missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "needs 204"},
      {"size declares more pixels than the file holds", withSize(3, 3), "needs 264"},
      {"trailing bytes",
       [&] {
         // The length must match exactly, so one extra byte is refused as well.
         auto b = good;
         b.push_back(0);
         return b;
       }(),
       "holds 205 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(decodeAccumulationFrame(c.bytes, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  // A valid frame file is still refused as motion, because the two formats start with different
  // magic bytes.
  EXPECT_FALSE(decodeMotionField(good, &error));
  EXPECT_NE(error.find("not a motion file"), std::string::npos) << error;
}

}  // namespace
}  // namespace nimbrel
