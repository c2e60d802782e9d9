#include "platform/reel/bgra_frame_pool.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace nimbrel {

namespace {
constexpr std::size_t kRowAlignment = 64;  // what the SIMD paths of the painter and converter like
}

std::unique_ptr<BgraFramePool> BgraFramePool::create(std::int64_t width, std::int64_t height,
                                                     std::size_t count) {
  // QImage addresses rows and columns with int; the stride must fit it too.
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  if (width <= 0 || height <= 0 || width > (kIntMax - 63) / 4 || height > kIntMax) return nullptr;
  const std::size_t stride =
      (static_cast<std::size_t>(width) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  if (static_cast<std::size_t>(height) > std::numeric_limits<std::size_t>::max() / stride) return nullptr;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);

  std::unique_ptr<BgraFramePool> pool(new BgraFramePool);
  for (std::size_t i = 0; i < count; ++i) {
    auto* data = static_cast<std::uint8_t*>(std::aligned_alloc(kRowAlignment, bytes));
    if (!data) return nullptr;  // the destructor frees what was allocated so far
    auto frame = std::make_unique<BgraFrame>();
    frame->data = data;
    frame->stride = static_cast<int>(stride);
    frame->image = QImage(data, static_cast<int>(width), static_cast<int>(height),
                          static_cast<qsizetype>(stride), QImage::Format_ARGB32_Premultiplied);
    pool->frames_.push_back(std::move(frame));
    if (pool->frames_.back()->image.isNull()) return nullptr;
  }
  return pool;
}

BgraFramePool::~BgraFramePool() {
  for (auto& frame : frames_) {
    frame->image = QImage();
    std::free(frame->data);
  }
}

}  // namespace nimbrel
