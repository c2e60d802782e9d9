// The HEVC encoder and MP4 muxer behind the reel exporter (FFmpeg: libx265 through libavcodec,
// libavformat, libswscale). Frames come in as BGRA rows and are converted to the encoder's
// YUV format; the file is written under a temporary name beside its destination and moved over
// it only when complete, so a failed or cancelled export leaves no partial file and never
// destroys what was at the destination before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace nimbrel {

struct BgraFrame;

// How the reels are encoded. "ultrafast" is x265's fastest preset: a reel is a slow push-in
// over a still picture or a smooth glow, which even the fastest analysis codes at well over
// 50 dB PSNR within a third of the bit budget. Without B-frames the encoder needs less time
// and about 100 MB less memory at 1080 x 1920 (no frames held back for reordering), decoding
// order equals presentation order, and x265's undefined decoding times for clips shorter than
// its B-frame delay never arise. Closed groups of pictures make every key frame an IDR picture,
// a clean place to start playing or cutting.
struct ReelEncoderSettings {
  static constexpr const char* encoder = "libx265";
  static constexpr const char* preset = "ultrafast";
  static constexpr const char* x265Params = "log-level=error:open-gop=0:bframes=0";
  static constexpr std::int64_t averageBitRate = 4'800'000;
  // libswscale flags of the BGRA to YUV conversion (the sizes are equal, so only the chroma
  // subsampling filters).
  static const int swsFlags;
  static constexpr const char* swsFlagsName = "fast_bilinear";
};

// The largest picture HEVC allows (level 6.2): beyond it no decoder has to play the file.
inline constexpr std::int64_t kMaxReelPixels = 35'651'584;
inline constexpr std::int64_t kMaxReelSide = 16'888;

class ReelVideoWriter {
 public:
  // Opens the encoder, the temporary output file and the muxer, and writes the header. Throws
  // NimbrelViralClipError::writerCreationFailed when any of them cannot be opened, also for a
  // picture larger than HEVC allows or an fps beyond 32 bits.
  ReelVideoWriter(const std::filesystem::path& destination, std::int64_t width, std::int64_t height,
                  std::int64_t fps);
  // Removes the temporary file unless finish() put it in place.
  ~ReelVideoWriter();
  ReelVideoWriter(const ReelVideoWriter&) = delete;
  ReelVideoWriter& operator=(const ReelVideoWriter&) = delete;

  // Converts and encodes one frame, presented at frame.index / fps, and writes the packets the
  // encoder hands back. False once anything failed; error() says what.
  bool encode(const BgraFrame& frame);
  // Drains the encoder. False on failure, as above.
  bool flush();
  // Writes the trailer and puts the file in place. Throws NimbrelViralClipError::finishFailed.
  void finish();

  // Packets written so far, one per frame.
  std::int64_t framesWritten() const;
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace nimbrel
