// A play on a running chain hands over a reference to immutable samples: it allocates nothing on
// the calling thread, let alone sample memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace nimbrel {
namespace {

TEST(FoleyPlayAllocation, PlaysOnARunningChainAllocateNothingOnTheCallingThread) {
  NimbrelSoundFab3Foley foley(FoleySink::device("fakesink"));
  for (const auto cue : kAllFoleyCues) foley.play(cue);  // builds the chain and each cue's cursor
  ASSERT_NE(foley.outputChain(), nullptr);
  const std::size_t before = allocations;
  for (int i = 0; i < 40; ++i) foley.play(kAllFoleyCues[i % 8], NimbrelHapticSignature::softClick);
  EXPECT_EQ(allocations - before, 0u);

  // The counter does see this thread's allocations.
  auto probe = std::make_unique<int>(1);
  EXPECT_EQ(allocations - before, 1u);
}

}  // namespace
}  // namespace nimbrel
