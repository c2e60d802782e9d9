// Arbitrary bytes as frame and motion files; a frame that decodes is accumulated twice by the
// CPU kernel (a reset frame, then one with history), whatever floats it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/gpu/accumulation_frame_file.h"
#include "core/gpu/temporal_accumulate_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  const std::span<const std::uint8_t> bytes(data, size);
  std::string error;
  if (const auto frame = decodeAccumulationFrame(bytes, &error)) {
    const auto& h = frame->header;
    if (frame->colourBGRA.size() != std::size_t{h.width} * h.height * 4 ||
        frame->position.size() * 4 != frame->colourBGRA.size()) {
      std::abort();
    }
    TemporalAccumulatorReference acc;
    for (int i = 0; i < 2; ++i) {
      const auto out =
          acc.accumulate(h.width, h.height, frame->position, frame->colourBGRA, h.viewProj, h.blendAlpha);
      if (!out.accumulated || out.colourBGRA.size() != frame->colourBGRA.size()) std::abort();
      for (std::size_t p = 3; p < out.colourBGRA.size(); p += 4) {
        if (out.colourBGRA[p] != 255) std::abort();
      }
    }
  } else if (error.empty()) {
    std::abort();  // every refusal says why
  }
  if (const auto field = decodeMotionField(bytes)) {
    if (field->motion.size() != std::size_t{field->width} * field->height) std::abort();
  }
  return 0;
}
