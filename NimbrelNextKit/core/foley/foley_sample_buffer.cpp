/*
 * Allocates one uninitialised block for both channels, treating a negative frame count as zero.
 */
#include "core/foley/foley_sample_buffer.h"

#include <algorithm>

namespace nimbrel {

// The size comes from the clamped frames_, which must stay declared before samples_ to be
// initialised first.
FoleySampleBuffer::FoleySampleBuffer(Key, std::int64_t frames)
    : frames_(std::max<std::int64_t>(frames, 0)),
      samples_(std::make_unique_for_overwrite<float[]>(2 * static_cast<std::size_t>(frames_))) {}

}  // namespace nimbrel
