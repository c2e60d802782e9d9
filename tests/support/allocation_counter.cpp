/*
 * Measures heap use per thread by replacing the global operator new and operator delete. Each form
 * of new goes through allocate, which counts the call and adds the block's usable size to the
 * thread's live bytes; each form of delete goes through release, which takes it off again. The
 * functions in nimbrel::testing read those thread-local counters. Direct calls to malloc and free
 * bypass the counts.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t t_allocations = 0;
// Bytes are counted as the allocator sized each block (malloc_usable_size), the same figure on
// allocation and on release. A block freed by another thread than the one that allocated it
// moves the count of both threads, so the live figure is signed.
thread_local std::int64_t t_liveBytes = 0;
thread_local std::int64_t t_peakBytes = 0;

// Live bytes grow only here, so this is the one place that has to raise the peak. Null passes
// through uncounted.
void* counted(void* p) {
  if (p != nullptr) {
    t_liveBytes += static_cast<std::int64_t>(::malloc_usable_size(p));
    if (t_liveBytes > t_peakBytes) t_peakBytes = t_liveBytes;
  }
  return p;
}

void* allocate(std::size_t size, std::size_t alignment) {
  // Counted before the memory is requested, so a failed attempt counts too.
  ++t_allocations;
  // malloc(0) may return null, which the throwing forms would take for exhausted memory.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return counted(std::malloc(size));
  // aligned_alloc is given a multiple of the alignment: 100 bytes at alignment 64 become 163 / 64
  // * 64 = 128.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return counted(std::aligned_alloc(alignment, rounded));
}

void release(void* p) {
  if (p == nullptr) return;
  // The size has to be read while the block is still allocated, hence before free.
  t_liveBytes -= static_cast<std::int64_t>(::malloc_usable_size(p));
  std::free(p);
}

}  // namespace

std::size_t nimbrel::testing::threadAllocations() {
  return t_allocations;
}

std::int64_t nimbrel::testing::threadLiveBytes() {
  return t_liveBytes;
}

std::int64_t nimbrel::testing::threadPeakBytes() {
  return t_peakBytes;
}

void nimbrel::testing::resetThreadPeakBytes() {
  // Restarts from the live figure, not zero, so a PeakBytesScope begins at a difference of 0.
  t_peakBytes = t_liveBytes;
}

void* operator new(std::size_t size) {
  if (void* p = allocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al) {
  if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) {
  if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(al));
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
// The size argument is ignored: release must subtract the allocator's figure, which can exceed the
// requested size.
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
