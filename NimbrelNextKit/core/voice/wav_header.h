// Reads and checks the header of a RIFF/WAVE file before its samples are decoded: the listener
// accepts integer PCM of 8 or 16 bits only, and a file whose data chunk is cut short is refused
// rather than heard in part. Every failure carries a sentence that says what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace nimbrel {

struct WavPcmFormat {
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;  // 8 or 16
  std::uint16_t blockAlign = 0;     // bytes per frame of all channels
  std::uint64_t dataOffset = 0;     // where the samples start
  std::uint64_t dataBytes = 0;      // as the data chunk declares it; all present in the file

  double durationSeconds() const;
  friend bool operator==(const WavPcmFormat&, const WavPcmFormat&) = default;
};

struct WavHeaderCheck {
  std::optional<WavPcmFormat> format;  // set when the file can be read
  std::string error;                   // otherwise why not
};

// Channel counts and sample rates outside these bounds are refused as not audio we can listen to.
inline constexpr std::uint16_t kWavMaxChannels = 8;
inline constexpr std::uint32_t kWavMinSampleRate = 4000;
inline constexpr std::uint32_t kWavMaxSampleRate = 192000;
// A file with more chunks than this before its samples is refused (it cannot be a real recording).
inline constexpr int kWavMaxChunks = 4096;

// Copies up to out.size() bytes from `offset` into `out` and returns how many it copied; fewer only
// at the end of the file. The reader is asked for chunk headers and the format chunk, never for
// the samples, so a check reads a few hundred bytes whatever the file's size.
using WavByteReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;

WavHeaderCheck checkWavHeader(std::uint64_t fileSize, const WavByteReader& read);
// The same over a file held in memory.
WavHeaderCheck checkWavHeader(std::span<const std::uint8_t> file);

}  // namespace nimbrel
