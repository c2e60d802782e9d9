// One synthesised variant: 44,100 Hz stereo float samples, one array per channel (the left
// plane followed by the right plane in one block). Filled once when it is built and read-only
// afterwards, so an audio thread may read it while the main thread carries on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace nimbrel {

class FoleySampleBuffer {
  struct Key {};

 public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr int kChannelCount = 2;

  // A buffer of `frames` frames whose samples `fill(float* left, float* right)` writes; the memory
  // is not cleared first, so `fill` must write every sample.
  template <class Fill>
  static std::shared_ptr<const FoleySampleBuffer> build(std::int64_t frames, Fill&& fill) {
    auto buffer = std::make_shared<FoleySampleBuffer>(Key{}, frames);
    fill(buffer->samples_.get(), buffer->samples_.get() + buffer->frames_);
    return buffer;
  }

  FoleySampleBuffer(Key, std::int64_t frames);

  std::int64_t frameLength() const { return frames_; }
  std::span<const float> left() const { return {samples_.get(), size()}; }
  std::span<const float> right() const { return {samples_.get() + frames_, size()}; }
  // Both planes, left then right: 2 × frameLength samples.
  std::span<const float> planes() const { return {samples_.get(), 2 * size()}; }

 private:
  std::size_t size() const { return static_cast<std::size_t>(frames_); }

  std::int64_t frames_;
  std::unique_ptr<float[]> samples_;
};

using FoleyBufferPtr = std::shared_ptr<const FoleySampleBuffer>;

}  // namespace nimbrel
