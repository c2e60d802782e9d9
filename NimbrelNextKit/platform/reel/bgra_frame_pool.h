// A fixed set of frame buffers in 32-bit BGRA (premultiplied alpha), allocated once per export
// and recycled frame after frame. Each buffer is wrapped by a QImage that draws straight into
// it, so painting a frame copies nothing.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nimbrel {

struct BgraFrame {
  std::uint8_t* data = nullptr;
  int stride = 0;          // bytes per row, a multiple of 64
  QImage image;            // Format_ARGB32_Premultiplied over `data`
  std::int64_t index = 0;  // the frame number it currently holds
};

class BgraFramePool {
 public:
  // Null when the memory cannot be had (or the size cannot be addressed): `count` buffers of
  // width x height pixels.
  static std::unique_ptr<BgraFramePool> create(std::int64_t width, std::int64_t height, std::size_t count);
  ~BgraFramePool();
  BgraFramePool(const BgraFramePool&) = delete;
  BgraFramePool& operator=(const BgraFramePool&) = delete;

  std::size_t size() const { return frames_.size(); }
  BgraFrame* frame(std::size_t i) { return frames_[i].get(); }

 private:
  BgraFramePool() = default;
  std::vector<std::unique_ptr<BgraFrame>> frames_;
};

}  // namespace nimbrel
