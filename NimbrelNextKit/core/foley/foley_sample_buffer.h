// One synthesised variant: 44,100 Hz stereo float samples, one array per channel. Built once and
// never modified afterwards, so an audio thread may read it while the main thread carries on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nimbrel {

class FoleySampleBuffer {
 public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr int kChannelCount = 2;

  // Both channels must hold the same number of frames.
  FoleySampleBuffer(std::vector<float> left, std::vector<float> right);

  std::int64_t frameLength() const { return static_cast<std::int64_t>(left_.size()); }
  std::span<const float> left() const { return left_; }
  std::span<const float> right() const { return right_; }
  // The same samples as L, R, L, R, …, made at build time for outputs that take interleaved
  // frames, so playing never copies samples.
  std::span<const float> interleaved() const { return interleaved_; }

 private:
  std::vector<float> left_;
  std::vector<float> right_;
  std::vector<float> interleaved_;
};

using FoleyBufferPtr = std::shared_ptr<const FoleySampleBuffer>;

}  // namespace nimbrel
