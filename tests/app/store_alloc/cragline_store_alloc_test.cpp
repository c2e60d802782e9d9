// Counts the heap allocations of the store's frames: once running they must make none.
#include <gtest/gtest.h>

#include <functional>

#include "allocation_counter.h"
#include "cragline_store.h"

namespace {

long countAllocations(auto&& work) {
  const nimbrel::testing::AllocationScope scope;
  work();
  return static_cast<long>(scope.count());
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
