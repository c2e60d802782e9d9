// Frame files of `nimbrel-kit gpu accumulate`: the input frames (colour and position with the
// frame's view-projection and blend weight) and the motion fields it writes. Little-endian.
//
// Frame file (".nkframe"):
//   0   4  "NKAF"
//   4   4  version, 1
//   8   4  width in pixels (uint32)
//  12   4  height in pixels (uint32)
//  16  64  view-projection, 16 float32, column by column
//  80   4  blend weight of the current frame (float32)
//  84      colour: width × height × 4 bytes, B, G, R, A per pixel, rows top to bottom
//          position: width × height × 16 bytes, x, y, z, w float32 per pixel (w > 0.5: geometry)
//
// Motion file (".nkmotion"):
//   0   4  "NKMV"
//   4   4  version, 1
//   8   4  width, 12 4 height (uint32)
//  16      width × height × 8 bytes: dx, dy float32 per pixel, rows top to bottom
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/util/mat4.h"
#include "core/util/vec.h"

namespace nimbrel {

// Bounds on what a frame file may declare, checked before anything is allocated: 16384 pixels
// a side and 7680 × 4320 pixels in all (about 660 MB of frame data).
inline constexpr std::uint32_t kMaxAccumulationFrameSide = 16384;
inline constexpr std::uint64_t kMaxAccumulationFramePixels = 7680ull * 4320ull;
inline constexpr std::size_t kAccumulationFrameHeaderSize = 84;
inline constexpr std::size_t kMotionFileHeaderSize = 16;

struct AccumulationFrameHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Mat4f viewProj;
  float blendAlpha = 1;

  // The whole file's size in bytes for this header.
  std::uint64_t fileSize() const;
};

struct AccumulationFrame {
  AccumulationFrameHeader header;
  std::vector<std::uint8_t> colourBGRA;
  std::vector<Vec4f> position;
};

struct MotionField {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Vec2f> motion;
};

// The header alone, so a reader can check a file's size before reading the rest. On failure
// `error` (when given) says why.
std::optional<AccumulationFrameHeader> decodeAccumulationFrameHeader(std::span<const std::uint8_t> bytes,
                                                                     std::string* error = nullptr);
// A whole frame file; its size must be exactly what the header declares.
std::optional<AccumulationFrame> decodeAccumulationFrame(std::span<const std::uint8_t> bytes,
                                                         std::string* error = nullptr);
// Empty when the frame's buffers do not match its size.
std::vector<std::uint8_t> encodeAccumulationFrame(const AccumulationFrame& frame);

std::vector<std::uint8_t> encodeMotionField(std::uint32_t width, std::uint32_t height,
                                            std::span<const Vec2f> motion);
std::optional<MotionField> decodeMotionField(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

}  // namespace nimbrel
