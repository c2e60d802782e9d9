/*
 * Walks the chunks of a RIFF file through a caller-supplied reader until it meets the data chunk,
 * and reports where the samples lie and how they are laid out. The format chunk is validated on
 * the way and must come before the data. The first check that fails ends the walk with a sentence
 * for the user. The in-memory overload wraps its bytes in such a reader, so both entry points
 * follow the same path.
 */
#include "core/voice/wav_header.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace nimbrel {

namespace {

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// the pointer's alignment.
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before the shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int. The bytes 44 AC 00 00 give 44100.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The parameter type admits only arrays of five characters, that is four-letter tags with their
// terminator; hence the space in "fmt ". `p` must have four readable bytes.
bool tagIs(const std::uint8_t* p, const char (&tag)[5]) {
  return std::memcmp(p, tag, 4) == 0;
}

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

WavHeaderCheck failure(std::string text) {
  return {std::nullopt, std::move(text)};
}

// Used only to word the refusal; an unlisted tag is shown in hexadecimal.
std::string encodingName(std::uint16_t tag) {
  switch (tag) {
    case 0x0002:
      return "ADPCM";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0055:
      return "MP3";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "format tag 0x%04X", tag);
      return text;
    }
  }
}

// Checks a format chunk's first `size` bytes (at least 16); the data fields are filled in later.
std::optional<std::string> checkFormat(const std::uint8_t* fmt, std::uint32_t size, WavPcmFormat& out) {
  // Bytes 8 to 11, the average byte rate, are neither read nor checked.
  std::uint16_t tag = le16(fmt);
  const std::uint16_t channels = le16(fmt + 2);
  const std::uint32_t rate = le32(fmt + 4);
  const std::uint16_t blockAlign = le16(fmt + 12);
  const std::uint16_t bits = le16(fmt + 14);
  if (tag == kFormatExtensible) {
    // The sub-format GUID begins with the plain format tag it stands for.
    if (size < 40) return "malformed WAV file: the extensible format chunk is too short";
    // From here on the tag is the real encoding, so extensible files pass through the same checks
    // as plain ones.
    tag = le16(fmt + 24);
  }
  if (tag == kFormatFloat) {
    return "unsupported WAV encoding: " + std::to_string(bits) +
           "-bit floating-point samples; only 8- or 16-bit integer PCM can be read";
  }
  if (tag != kFormatPcm) {
    return "unsupported WAV encoding: " + encodingName(tag) + "; only 8- or 16-bit integer PCM can be read";
  }
  if (bits != 8 && bits != 16) {
    return "unsupported WAV encoding: " + std::to_string(bits) +
           "-bit PCM; only 8- or 16-bit integer PCM can be read";
  }
  if (channels == 0 || channels > kWavMaxChannels) {
    return "unsupported WAV file: " + std::to_string(channels) + " channels (1 to " +
           std::to_string(kWavMaxChannels) + " can be read)";
  }
  if (rate < kWavMinSampleRate || rate > kWavMaxSampleRate) {
    return "unsupported WAV file: sample rate " + std::to_string(rate) + " Hz (" +
           std::to_string(kWavMinSampleRate) + " to " + std::to_string(kWavMaxSampleRate) +
           " Hz can be read)";
  }
  // `bits` is 8 or 16 by now, so the division is exact. 16-bit stereo needs 2 * 2 = 4 bytes per
  // frame.
  if (blockAlign != channels * (bits / 8)) {
    return "malformed WAV file: the format chunk's frame size of " + std::to_string(blockAlign) +
           " bytes does not match " + std::to_string(channels) + " channels of " + std::to_string(bits) +
           " bits";
  }
  // Written only after every check has passed, so a refused chunk leaves `out` untouched.
  out.channels = channels;
  out.sampleRate = rate;
  out.bitsPerSample = bits;
  out.blockAlign = blockAlign;
  return std::nullopt;
}

}  // namespace

double WavPcmFormat::durationSeconds() const {
  // Covers a default-constructed format, which would otherwise divide by zero.
  if (blockAlign == 0 || sampleRate == 0) return 0.0;
  // The integer division drops an incomplete last frame: 176402 bytes at 4 bytes per frame are
  // 44100 frames, exactly one second at 44100 Hz.
  return static_cast<double>(dataBytes / blockAlign) / sampleRate;
}

WavHeaderCheck checkWavHeader(std::uint64_t fileSize, const WavByteReader& read) {
  std::array<std::uint8_t, 12> riff{};
  const std::size_t got = read(0, riff);
  if (got >= 4 && tagIs(riff.data(), "RF64"))
    return failure("unsupported WAV file: 64-bit RF64 files cannot be read");
  if (got >= 4 && tagIs(riff.data(), "RIFX"))
    return failure("unsupported WAV file: big-endian RIFX files cannot be read");
  if (got < 4 || !tagIs(riff.data(), "RIFF"))
    return failure("not a WAV file: it does not begin with a RIFF header");
  // Tested after the tag, so a short file that starts with RIFF is called truncated and not a
  // foreign format.
  if (got < 12 || fileSize < 12) return failure("truncated WAV file: it ends inside the RIFF header");
  if (!tagIs(riff.data() + 8, "WAVE"))
    return failure("not a WAV file: the RIFF file does not hold WAVE audio");

  WavPcmFormat format;
  bool haveFormat = false;
  std::uint64_t offset = 12;
  // The bound ends the walk even for a huge file made of tiny chunks.
  for (int chunk = 0; chunk < kWavMaxChunks; ++chunk) {
    std::array<std::uint8_t, 8> header{};
    if (offset + header.size() > fileSize || read(offset, header) < header.size()) {
      return failure(haveFormat ? "truncated WAV file: it ends before its data chunk"
                                : "truncated WAV file: it ends before its format chunk");
    }
    const std::uint32_t size = le32(header.data() + 4);
    // Offsets are 64-bit and chunk sizes 32-bit, so an oversized chunk moves the offset past the
    // end, where the next header test stops, instead of wrapping round.
    const std::uint64_t body = offset + header.size();
    // A second format chunk is skipped like any unknown chunk; the first one counts.
    if (tagIs(header.data(), "fmt ") && !haveFormat) {
      if (size < 16) return failure("malformed WAV file: the format chunk is shorter than 16 bytes");
      std::array<std::uint8_t, 40> fmt{};
      // 40 bytes reach the end of the extensible layout; anything beyond is ignored.
      const std::uint32_t want = std::min<std::uint32_t>(size, fmt.size());
      if (body + want > fileSize || read(body, std::span(fmt).first(want)) < want) {
        return failure("truncated WAV file: it ends inside the format chunk");
      }
      if (auto problem = checkFormat(fmt.data(), want, format)) return failure(*problem);
      haveFormat = true;
    } else if (tagIs(header.data(), "data")) {
      if (!haveFormat) return failure("malformed WAV file: the data chunk comes before the format chunk");
      // Cannot underflow, because the header test above ensured that `body` is at most `fileSize`.
      // An empty data chunk is accepted and lasts zero seconds.
      const std::uint64_t present = fileSize - body;
      if (size > present) {
        return failure("truncated WAV file: the data chunk declares " + std::to_string(size) +
                       " bytes but only " + std::to_string(present) + " follow");
      }
      format.dataOffset = body;
      format.dataBytes = size;
      return {format, {}};
    }
    // Chunks are padded to an even length.
    offset = body + size + (size & 1u);
  }
  return failure("malformed WAV file: more than " + std::to_string(kWavMaxChunks) +
                 " chunks before the data");
}

WavHeaderCheck checkWavHeader(std::span<const std::uint8_t> file) {
  return checkWavHeader(file.size(),
                        [file](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
                          // Must precede the subtraction below, which would wrap for an offset
                          // past the end.
                          if (offset >= file.size()) return 0;
                          const std::size_t n = std::min<std::uint64_t>(out.size(), file.size() - offset);
                          std::memcpy(out.data(), file.data() + offset, n);
                          return n;
                        });
}

}  // namespace nimbrel
