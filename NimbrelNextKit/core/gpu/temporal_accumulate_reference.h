// The temporal accumulation kernel on the CPU, with the GPU kernel's arithmetic step for step:
// the reference the GPU results are checked against, and the path used where no Vulkan device
// exists. Colour is 8-bit B, G, R, A per pixel (rows top to bottom); positions are (x, y, z, w)
// floats with w > 0.5 marking a pixel that holds geometry; motion is (dx, dy) in UV units.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/gpu/temporal_restir_uniforms.h"
#include "core/util/mat4.h"
#include "core/util/vec.h"

namespace nimbrel {

// One pass over a whole frame of u.width × u.height pixels. Returns false, writing nothing,
// when a span does not hold exactly that many pixels.
bool temporalAccumulateKernel(const TemporalReSTIRUniforms& u, std::span<const Vec4f> position,
                              std::span<const std::uint8_t> colourBGRA,
                              std::span<const std::uint8_t> historyBGRA, std::span<std::uint8_t> outputBGRA,
                              std::span<Vec2f> motion);

// The accumulator's frame-to-frame state on the CPU: 8-bit history, the previous
// view-projection, and a reset whenever the frame size changes.
class TemporalAccumulatorReference {
 public:
  struct Frame {
    std::span<const std::uint8_t> colourBGRA;  // the frame to show
    std::span<const Vec2f> motion;             // empty when the frame was passed through
    bool accumulated = false;                  // false: the current colour unchanged
  };

  // Zero sizes, or spans that do not match width × height, pass the frame through unchanged.
  Frame accumulate(std::uint32_t width, std::uint32_t height, std::span<const Vec4f> position,
                   std::span<const std::uint8_t> colourBGRA, const Mat4f& currentViewProj, float blendAlpha);
  void reset() { hasHistory_ = false; }
  bool hasHistory() const { return hasHistory_; }

 private:
  std::vector<std::uint8_t> history_;
  std::vector<std::uint8_t> output_;
  std::vector<Vec2f> motion_;
  Mat4f prevViewProj_;
  bool hasHistory_ = false;
  std::uint32_t cachedW_ = 0;
  std::uint32_t cachedH_ = 0;
};

}  // namespace nimbrel
