// Reads a written reel back with libavformat and libavcodec: the stream's format, every
// packet's time and key flag, and chosen frames decoded to RGB for pixel checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::testing {

struct DecodedFrame {
  std::int64_t pts = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom

  // Channel 0 (red), 1 (green) or 2 (blue) at column x of row `fromBottom` counted from the bottom.
  int channel(int x, int fromBottom, int c) const {
    return rgb[(static_cast<std::size_t>(height - 1 - fromBottom) * width + x) * 3 + c];
  }
};

struct ReelFileProbe {
  std::string error;  // empty when the file was read
  std::string codecName;
  std::string pixelFormat;
  std::uint32_t codecTag = 0;
  int width = 0;
  int height = 0;
  int frameRateNum = 0, frameRateDen = 0;
  int timeBaseNum = 0, timeBaseDen = 0;
  double durationSeconds = 0;
  std::vector<std::int64_t> packetPts;    // in presentation order
  std::vector<std::int64_t> keyFramePts;  // in presentation order
  std::vector<DecodedFrame> frames;       // the requested presentation times, in order
};

// Reads the whole file; decodes the frames presented at `decodePts` (in stream time-base units).
ReelFileProbe probeReelFile(const std::filesystem::path& file,
                            const std::vector<std::int64_t>& decodePts = {});

}  // namespace nimbrel::testing
