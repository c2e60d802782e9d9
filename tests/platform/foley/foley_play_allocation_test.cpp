// A play on a running chain hands over a reference to immutable samples: it allocates nothing on
// the calling thread, let alone sample memory.
#include <gtest/gtest.h>

#include <memory>

#include "allocation_counter.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace nimbrel {
namespace {

TEST(FoleyPlayAllocation, PlaysOnARunningChainAllocateNothingOnTheCallingThread) {
  NimbrelSoundFab3Foley foley(FoleySink::device("fakesink"));
  for (const auto cue : kAllFoleyCues) foley.play(cue);  // builds the chain and each cue's cursor
  ASSERT_NE(foley.outputChain(), nullptr);
  const testing::AllocationScope scope;
  for (int i = 0; i < 40; ++i) foley.play(kAllFoleyCues[i % 8], NimbrelHapticSignature::softClick);
  EXPECT_EQ(scope.count(), 0u);

  // The counter does see this thread's allocations.
  auto probe = std::make_unique<int>(1);
  EXPECT_EQ(scope.count(), 1u);
}

}  // namespace
}  // namespace nimbrel
