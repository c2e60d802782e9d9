// The constant block of the temporal accumulation kernel: 80 bytes, laid out exactly as the
// kernel's ReSTIRUniforms block (std140), so the bytes of this struct are what the GPU reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/util/mat4.h"

namespace nimbrel {

struct TemporalReSTIRUniforms {
  Mat4f prevViewProj;              // the previous frame's view-projection, column-major
  std::uint32_t width = 0;         // frame width in pixels
  std::uint32_t height = 0;        // frame height in pixels
  float blendAlpha = 0;            // weight of the current frame
  std::uint32_t resetHistory = 1;  // 1 when no usable history exists, else 0

  friend bool operator==(const TemporalReSTIRUniforms&, const TemporalReSTIRUniforms&) = default;
};

static_assert(sizeof(TemporalReSTIRUniforms) == 80);
static_assert(std::is_standard_layout_v<TemporalReSTIRUniforms>);
static_assert(std::is_trivially_copyable_v<TemporalReSTIRUniforms>);
static_assert(offsetof(TemporalReSTIRUniforms, prevViewProj) == 0);
static_assert(offsetof(TemporalReSTIRUniforms, width) == 64);
static_assert(offsetof(TemporalReSTIRUniforms, height) == 68);
static_assert(offsetof(TemporalReSTIRUniforms, blendAlpha) == 72);
static_assert(offsetof(TemporalReSTIRUniforms, resetHistory) == 76);

// The block for one frame. A NaN weight would turn every blended pixel black; it counts as 1
// (the current colour only).
TemporalReSTIRUniforms makeTemporalReSTIRUniforms(const Mat4f& prevViewProj, std::uint32_t width,
                                                  std::uint32_t height, float blendAlpha, bool hasHistory);

}  // namespace nimbrel
