// Heap allocations made on the calling thread, counted by the replacement allocation functions
// of allocation_counter.cpp (link the nimbrel_test_allocation_counter library). Other threads,
// such as a renderer or an audio thread, allocate without being counted here.
#pragma once

#include <cstddef>

namespace nimbrel::testing {

// Every allocation this thread has made since it started.
std::size_t threadAllocations();

// Allocations of the calling thread between construction and count().
class AllocationScope {
 public:
  AllocationScope() : start_(threadAllocations()) {}
  std::size_t count() const { return threadAllocations() - start_; }

 private:
  std::size_t start_;
};

}  // namespace nimbrel::testing
