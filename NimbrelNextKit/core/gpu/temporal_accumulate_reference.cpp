/*
 * Blends each frame with colour reprojected from the frames before it. The kernel projects a
 * geometry pixel's position through the previous view-projection, records the motion, and mixes in
 * the history colour found there once it is limited to the range of the current neighbourhood. The
 * accumulator class keeps the history, output and motion buffers between calls; after a successful
 * pass the output becomes the next history and the current matrix becomes the next previous one.
 */
#include "core/gpu/temporal_accumulate_reference.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

TemporalReSTIRUniforms makeTemporalReSTIRUniforms(const Mat4f& prevViewProj, std::uint32_t width,
                                                  std::uint32_t height, float blendAlpha, bool hasHistory) {
  TemporalReSTIRUniforms u;
  u.prevViewProj = prevViewProj;
  u.width = width;
  u.height = height;
  // clampf would let a NaN through to every blended pixel, so it becomes 1 here, which shows the
  // current colour alone.
  u.blendAlpha = std::isnan(blendAlpha) ? 1.0f : blendAlpha;
  u.resetHistory = hasHistory ? 0u : 1u;
  return u;
}

namespace {

struct Rgb {
  float r, g, b;
};

// 8-bit normalised to float, as the GPU reads it.
Rgb readColour(std::span<const std::uint8_t> bgra, std::size_t pixel) {
  const std::uint8_t* p = bgra.data() + pixel * 4;
  return {static_cast<float>(p[2]) / 255.0f, static_cast<float>(p[1]) / 255.0f,
          static_cast<float>(p[0]) / 255.0f};
}

// Float to 8-bit normalised: clamped to [0, 1], rounded to nearest; NaN becomes 0.
std::uint8_t toUnorm8(float v) {
  // The negated comparison also catches NaN, which would otherwise reach the integer cast below.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::floor(v * 255.0f + 0.5f));
}

float clampf(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

bool temporalAccumulateKernel(const TemporalReSTIRUniforms& u, std::span<const Vec4f> position,
                              std::span<const std::uint8_t> colourBGRA,
                              std::span<const std::uint8_t> historyBGRA, std::span<std::uint8_t> outputBGRA,
                              std::span<Vec2f> motion) {
  const std::size_t pixels = static_cast<std::size_t>(u.width) * u.height;
  if (position.size() != pixels || colourBGRA.size() != pixels * 4 || historyBGRA.size() != pixels * 4 ||
      outputBGRA.size() != pixels * 4 || motion.size() != pixels) {
    return false;
  }
  const int w = static_cast<int>(u.width);
  const int h = static_cast<int>(u.height);
  const float fw = static_cast<float>(u.width);
  const float fh = static_cast<float>(u.height);
  // The lower bound lets at least 8% of the current colour into each blend, so history cannot
  // freeze the picture even at a weight of 0.
  const float a = clampf(u.blendAlpha, 0.08f, 1.0f);
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      const std::size_t i = static_cast<std::size_t>(py) * u.width + static_cast<std::size_t>(px);
      const Rgb c = readColour(colourBGRA, i);
      const Vec4f g = position[i];
      const float curU = (static_cast<float>(px) + 0.5f) / fw;
      const float curV = (static_cast<float>(py) + 0.5f) / fh;
      Vec2f m{0, 0};
      Rgb r = c;
      if (g.w > 0.5f) {
        const Vec4f clip = u.prevViewProj * Vec4f{g.x, g.y, g.z, 1.0f};
        // A point at or behind the previous camera has no usable projection, and the threshold
        // keeps the divisor away from zero. Such a pixel keeps its current colour and zero motion,
        // as one without geometry does.
        if (clip.w > 0.05f) {
          const float ndcX = clip.x / clip.w;
          const float ndcY = clip.y / clip.w;
          const float prevU = ndcX * 0.5f + 0.5f;
          // NDC y points up while rows run down, hence the minus: ndcY = 1 gives prevV = 0, the
          // top edge.
          const float prevV = 0.5f - ndcY * 0.5f;
          // Points from the pixel back to where its surface was, and is recorded even if the
          // history is then not used. At width 100, pixel 50 has curU = 0.505; a prevU of 0.485
          // gives -0.02, two pixels to the left.
          m = {prevU - curU, prevV - curV};
          Rgb lo = c, hi = c;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              // Clamping repeats the border pixels, so the 3x3 window never leaves the frame.
              const int qx = std::clamp(px + dx, 0, w - 1);
              const int qy = std::clamp(py + dy, 0, h - 1);
              const Rgb n = readColour(colourBGRA,
                                       static_cast<std::size_t>(qy) * u.width + static_cast<std::size_t>(qx));
              lo = {std::min(lo.r, n.r), std::min(lo.g, n.g), std::min(lo.b, n.b)};
              hi = {std::max(hi.r, n.r), std::max(hi.g, n.g), std::max(hi.b, n.b)};
            }
          }
          // NaN coordinates fail these comparisons, so they never reach the casts to int.
          if (u.resetHistory == 0 && prevU >= 0.0f && prevU <= 1.0f && prevV >= 0.0f && prevV <= 1.0f) {
            // Takes the nearest texel without filtering. prevU = 1 gives column w, which the clamp
            // brings back to w - 1.
            const int hx = std::clamp(static_cast<int>(prevU * fw), 0, w - 1);
            const int hy = std::clamp(static_cast<int>(prevV * fh), 0, h - 1);
            Rgb hist = readColour(historyBGRA,
                                  static_cast<std::size_t>(hy) * u.width + static_cast<std::size_t>(hx));
            // Keeps stale colour from trailing behind moving edges, with a margin of about ten
            // 8-bit steps. With lo = 0.2 and hi = 0.3, a history of 0.9 becomes 0.34; blended with
            // c = 0.3 at a = 0.1 it gives 0.336.
            hist = {clampf(hist.r, lo.r - 0.04f, hi.r + 0.04f), clampf(hist.g, lo.g - 0.04f, hi.g + 0.04f),
                    clampf(hist.b, lo.b - 0.04f, hi.b + 0.04f)};
            r = {hist.r + (c.r - hist.r) * a, hist.g + (c.g - hist.g) * a, hist.b + (c.b - hist.b) * a};
          }
        }
      }
      motion[i] = m;
      std::uint8_t* o = outputBGRA.data() + i * 4;
      o[0] = toUnorm8(r.b);
      o[1] = toUnorm8(r.g);
      o[2] = toUnorm8(r.r);
      // The output is opaque whatever the input alpha was.
      o[3] = 255;
    }
  }
  return true;
}

TemporalAccumulatorReference::Frame TemporalAccumulatorReference::accumulate(
    std::uint32_t width, std::uint32_t height, std::span<const Vec4f> position,
    std::span<const std::uint8_t> colourBGRA, const Mat4f& currentViewProj, float blendAlpha) {
  // The colour frame is the one whose size counts (as a GPU texture's own size would); a colour
  // span that does not hold width × height pixels is no frame of that size at all.
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const bool colourFits = pixels > 0 && colourBGRA.size() == pixels * 4;
  // The buffers are kept while the size stays the same. Clearing hasHistory_ makes the kernel
  // ignore the zeroed history, which would otherwise darken the first frame.
  if (colourFits && (width != cachedW_ || height != cachedH_ || history_.empty())) {
    cachedW_ = width;
    cachedH_ = height;
    hasHistory_ = false;
    history_.assign(pixels * 4, 0);
    output_.assign(pixels * 4, 0);
    motion_.assign(pixels, Vec2f{});
  }
  // Reads prevViewProj_ before it is overwritten below. The kernel refuses the frame when
  // `position` has the wrong length.
  if (colourFits && temporalAccumulateKernel(
                        makeTemporalReSTIRUniforms(prevViewProj_, width, height, blendAlpha, hasHistory_),
                        position, colourBGRA, history_, output_, motion_)) {
    // Copied so that output_ keeps this frame: the returned spans point into output_ and motion_
    // and hold it only until a later call rewrites or resizes them.
    std::copy(output_.begin(), output_.end(), history_.begin());
    prevViewProj_ = currentViewProj;
    hasHistory_ = true;
    return {output_, motion_, true};
  }
  // The matrix advances even for a frame passed through. The returned colour is the caller's own
  // span, so that buffer must outlive its use.
  prevViewProj_ = currentViewProj;
  return {colourBGRA, {}, false};
}

}  // namespace nimbrel
