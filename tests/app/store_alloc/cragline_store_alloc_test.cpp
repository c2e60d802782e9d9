// Counts every heap allocation of the program; the store's frame must make none once running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "cragline_store.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t al) {
  if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) {
  if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

long countAllocations(auto&& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations.load();
}

TEST(CraglineStoreAllocations, TheCounterSeesAllocations) {
  // Through a volatile pointer, so the compiler cannot elide the pair.
  static int* volatile sink = nullptr;
  EXPECT_EQ(countAllocations([] {
              sink = new int(7);
              delete sink;
            }),
            1);
}

TEST(CraglineStoreAllocations, FramesAllocateNothingInAnyState) {
  cragline::CraglineStore store;
  // Actions may allocate (they build texts); the frames after them must not.
  const std::function<void()> actions[] = {
      [] {},
      [&] { store.toggleBelayLock(); },
      [&] { store.triggerAlpineGustAndRockfall(); },
      [&] { store.placePiton(); },
      [&] { store.haulExpeditionPack(); },
  };
  for (const auto& action : actions) {
    action();
    const long count = countAllocations([&] {
      for (int i = 0; i < 300; ++i) store.step(i % 7 == 0 ? 0.05f : 1.0f / 60.0f);
    });
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
