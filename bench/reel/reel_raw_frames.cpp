// reel_raw_frames FILE [frames]: writes the sheet's reel (1080 x 1920, backdrop, 90 frames by
// default) as raw BGRA frames, drawn exactly as the exporter draws them.
// reel_raw_frames --settings: prints the encoder settings as shell assignments.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/reel/reel_frame_layout.h"
#include "platform/reel/bgra_frame_pool.h"
#include "platform/reel/reel_frame_painter.h"
#include "platform/reel/reel_video_writer.h"

int main(int argc, char** argv) {
  using namespace nimbrel;
  if (argc == 2 && std::strcmp(argv[1], "--settings") == 0) {
    std::printf("encoder=%s\npreset=%s\nx265_params=%s\nbit_rate=%lld\nsws_flags=%s\n",
                ReelEncoderSettings::encoder, ReelEncoderSettings::preset, ReelEncoderSettings::x265Params,
                static_cast<long long>(ReelEncoderSettings::averageBitRate),
                ReelEncoderSettings::swsFlagsName);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: reel_raw_frames FILE [frames] | --settings\n");
    return 1;
  }
  const std::int64_t frames = argc > 2 ? std::atoll(argv[2]) : 90;
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const auto pool = BgraFramePool::create(1080, 1920, 1);
  ReelFramePainter painter;
  const ReelCanvas canvas{1080, 1920, frames, {0.08, 0.88, 0.78}, std::nullopt};
  BgraFrame& frame = *pool->frame(0);
  for (std::int64_t i = 0; i < frames; ++i) {
    painter.paint(frame.image, reelFrameLayout(canvas, i));
    for (int y = 0; y < 1920; ++y) std::fwrite(frame.data + std::size_t(y) * frame.stride, 1, 1080 * 4, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
