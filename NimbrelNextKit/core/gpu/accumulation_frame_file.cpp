/*
 * Encodes and decodes frame and motion files as byte arrays in memory. Decoding starts in
 * readSizedHeader, which bounds the width and height before any buffer is sized from them; the
 * whole-file decoders then demand exactly the byte count those dimensions imply. Numbers pass
 * through small helpers that work byte by byte, so the layout does not depend on the host's byte
 * order or alignment. A failed decode returns nullopt with an optional message, while an encoder
 * given mismatched buffers returns an empty vector.
 */
#include "core/gpu/accumulation_frame_file.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace nimbrel {

namespace {

constexpr std::string_view kFrameMagic = "NKAF";
constexpr std::string_view kMotionMagic = "NKMV";
constexpr std::uint32_t kVersion = 1;

// Each byte is widened before its shift, so the top byte cannot run into the sign bit of an int.
// Bytes 01 02 00 00 give 0x0201 = 513. The caller must already know that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
float readF32(const std::uint8_t* p) {
  return std::bit_cast<float>(readU32(p));
}
void writeU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void writeF32(std::vector<std::uint8_t>& out, float v) {
  writeU32(out, std::bit_cast<std::uint32_t>(v));
}

// The constant false lets a bool function report and leave in one return statement; a null `error`
// just drops the message.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Magic, version and a size within bounds; the size is returned through w and h.
bool readSizedHeader(std::span<const std::uint8_t> bytes, std::string_view magic, const char* what,
                     std::size_t headerSize, std::uint32_t& w, std::uint32_t& h, std::string* error) {
  // The length test must come first: it keeps memcmp and the reads up to byte 15 inside the span,
  // as both header sizes are at least 16.
  if (bytes.size() < headerSize || std::memcmp(bytes.data(), magic.data(), 4) != 0) {
    return fail(error, std::string("not a ") + what + " (it must start with \"" + std::string(magic) + "\")");
  }
  const std::uint32_t version = readU32(bytes.data() + 4);
  if (version != kVersion)
    return fail(error, "unsupported version " + std::to_string(version) + " (expected 1)");
  w = readU32(bytes.data() + 8);
  h = readU32(bytes.data() + 12);
  if (w == 0 || h == 0) return fail(error, "the frame size is 0");
  // The side limit alone is not enough: 16384x16384 passes it but holds 268,435,456 pixels,
  // against 33,177,600 allowed.
  if (w > kMaxAccumulationFrameSide || h > kMaxAccumulationFrameSide ||
      static_cast<std::uint64_t>(w) * h > kMaxAccumulationFramePixels) {
    return fail(error, "the frame size " + std::to_string(w) + "x" + std::to_string(h) +
                           " is too large (at most 16384 a side and 7680x4320 pixels in all)");
  }
  return true;
}

}  // namespace

// Each pixel takes 4 bytes of colour and 16 of position, so a 2x2 frame needs 84 + 4 * 20 = 164
// bytes. Widening before the multiplication keeps the product out of 32-bit arithmetic.
std::uint64_t AccumulationFrameHeader::fileSize() const {
  return kAccumulationFrameHeaderSize + static_cast<std::uint64_t>(width) * height * (4 + 16);
}

// Needs only the first 84 bytes and does not compare the span's length with fileSize(). The matrix
// and blend weight are taken as stored, NaN included.
std::optional<AccumulationFrameHeader> decodeAccumulationFrameHeader(std::span<const std::uint8_t> bytes,
                                                                     std::string* error) {
  AccumulationFrameHeader header;
  if (!readSizedHeader(bytes, kFrameMagic, "frame file", kAccumulationFrameHeaderSize, header.width,
                       header.height, error)) {
    return std::nullopt;
  }
  for (std::size_t c = 0; c < 4; ++c) {
    // Column c starts at byte 16 + 16c; the last one, at 64, ends at 80, where the blend weight
    // begins.
    const std::uint8_t* p = bytes.data() + 16 + c * 16;
    header.viewProj.columns[c] = {readF32(p), readF32(p + 4), readF32(p + 8), readF32(p + 12)};
  }
  header.blendAlpha = readF32(bytes.data() + 80);
  return header;
}

std::optional<AccumulationFrame> decodeAccumulationFrame(std::span<const std::uint8_t> bytes,
                                                         std::string* error) {
  auto header = decodeAccumulationFrameHeader(bytes, error);
  if (!header) return std::nullopt;
  // Exact equality turns away both truncated files and trailing bytes, and it is what keeps the
  // unchecked pointer reads below in bounds.
  if (bytes.size() != header->fileSize()) {
    fail(error, "the file holds " + std::to_string(bytes.size()) + " bytes; a " +
                    std::to_string(header->width) + "x" + std::to_string(header->height) + " frame needs " +
                    std::to_string(header->fileSize()));
    return std::nullopt;
  }
  const std::size_t pixels = static_cast<std::size_t>(header->width) * header->height;
  AccumulationFrame frame;
  frame.header = *header;
  const std::uint8_t* p = bytes.data() + kAccumulationFrameHeaderSize;
  frame.colourBGRA.assign(p, p + pixels * 4);
  // The position block follows the whole colour block; the two are not interleaved per pixel.
  p += pixels * 4;
  frame.position.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i, p += 16) {
    frame.position[i] = {readF32(p), readF32(p + 4), readF32(p + 8), readF32(p + 12)};
  }
  return frame;
}

// The fields go out in the order the decoder reads them. The size limits are applied only when
// decoding, so a 0x0 frame with empty buffers encodes to a bare 84-byte header that decoding
// refuses.
std::vector<std::uint8_t> encodeAccumulationFrame(const AccumulationFrame& frame) {
  const std::size_t pixels = static_cast<std::size_t>(frame.header.width) * frame.header.height;
  if (frame.colourBGRA.size() != pixels * 4 || frame.position.size() != pixels) return {};
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(frame.header.fileSize()));
  out.insert(out.end(), kFrameMagic.begin(), kFrameMagic.end());
  writeU32(out, kVersion);
  writeU32(out, frame.header.width);
  writeU32(out, frame.header.height);
  for (const Vec4f& c : frame.header.viewProj.columns) {
    for (float v : {c.x, c.y, c.z, c.w}) writeF32(out, v);
  }
  writeF32(out, frame.header.blendAlpha);
  out.insert(out.end(), frame.colourBGRA.begin(), frame.colourBGRA.end());
  for (const Vec4f& g : frame.position) {
    for (float v : {g.x, g.y, g.z, g.w}) writeF32(out, v);
  }
  return out;
}

std::vector<std::uint8_t> encodeMotionField(std::uint32_t width, std::uint32_t height,
                                            std::span<const Vec2f> motion) {
  // An empty result means a mismatch; a field of zero size still yields its 16-byte header.
  if (motion.size() != static_cast<std::size_t>(width) * height) return {};
  std::vector<std::uint8_t> out;
  out.reserve(kMotionFileHeaderSize + motion.size() * 8);
  out.insert(out.end(), kMotionMagic.begin(), kMotionMagic.end());
  writeU32(out, kVersion);
  writeU32(out, width);
  writeU32(out, height);
  for (const Vec2f& m : motion) {
    writeF32(out, m.x);
    writeF32(out, m.y);
  }
  return out;
}

std::optional<MotionField> decodeMotionField(std::span<const std::uint8_t> bytes, std::string* error) {
  MotionField field;
  if (!readSizedHeader(bytes, kMotionMagic, "motion file", kMotionFileHeaderSize, field.width, field.height,
                       error)) {
    return std::nullopt;
  }
  const std::size_t pixels = static_cast<std::size_t>(field.width) * field.height;
  // Two floats per pixel: a 2x2 field must be exactly 16 + 4 * 8 = 48 bytes.
  if (bytes.size() != kMotionFileHeaderSize + pixels * 8) {
    fail(error, "the file holds " + std::to_string(bytes.size()) + " bytes; the motion field needs " +
                    std::to_string(kMotionFileHeaderSize + pixels * 8));
    return std::nullopt;
  }
  field.motion.resize(pixels);
  const std::uint8_t* p = bytes.data() + kMotionFileHeaderSize;
  for (std::size_t i = 0; i < pixels; ++i, p += 8) field.motion[i] = {readF32(p), readF32(p + 4)};
  return field;
}

}  // namespace nimbrel
