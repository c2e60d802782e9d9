// Heap allocations made on the calling thread, counted by the replacement allocation functions
// of allocation_counter.cpp (link the nimbrel_test_allocation_counter library). Other threads,
// such as a renderer or an audio thread, allocate without being counted here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbrel::testing {

// Every allocation this thread has made since it started.
std::size_t threadAllocations();

// Heap bytes this thread holds now, and the most it has held since the last reset (or since it
// started).
std::int64_t threadLiveBytes();
std::int64_t threadPeakBytes();
void resetThreadPeakBytes();

// Allocations of the calling thread between construction and count().
class AllocationScope {
 public:
  AllocationScope() : start_(threadAllocations()) {}
  std::size_t count() const { return threadAllocations() - start_; }

 private:
  std::size_t start_;
};

// The most heap memory the calling thread held at once between construction and peakBytes(),
// beyond what it held at construction.
class PeakBytesScope {
 public:
  PeakBytesScope() : start_(threadLiveBytes()) { resetThreadPeakBytes(); }
  std::int64_t peakBytes() const { return threadPeakBytes() - start_; }

 private:
  std::int64_t start_;
};

}  // namespace nimbrel::testing
