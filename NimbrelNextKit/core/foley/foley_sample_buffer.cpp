#include "core/foley/foley_sample_buffer.h"

#include <cassert>

namespace nimbrel {

FoleySampleBuffer::FoleySampleBuffer(std::vector<float> left, std::vector<float> right)
    : left_(std::move(left)), right_(std::move(right)) {
  assert(left_.size() == right_.size());
  right_.resize(left_.size());
  interleaved_.resize(left_.size() * 2);
  for (std::size_t j = 0; j < left_.size(); ++j) {
    interleaved_[2 * j] = left_[j];
    interleaved_[2 * j + 1] = right_[j];
  }
}

}  // namespace nimbrel
