#include "core/foley/foley_pool_bank.h"

#include <gtest/gtest.h>

#include "core/foley/foley_play_queue.h"

namespace nimbrel {
namespace {

int variantIndex(const FoleyPools& pools, SoundFab3FoleyCue cue, const FoleyBufferPtr& picked) {
  const auto& list = pools.at(cue);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == picked) return static_cast<int>(i);
  }
  return -1;
}

// Plays `cue` into `queue` and returns the index of the variant it offered (-1 when none).
int playInto(FoleyPoolBank& bank, FoleyPlayQueue& queue, SoundFab3FoleyCue cue, bool* taken = nullptr) {
  int offered = -1;
  const bool ok = bank.playNext(cue, [&](const FoleyBufferPtr& variant) {
    offered = variantIndex(bank.pools(), cue, variant);
    return queue.push(variant);
  });
  if (taken) *taken = ok;
  return offered;
}

TEST(FoleyPoolBank, EachCueCyclesItsOwnVariantsWhateverElseIsPlayed) {
  FoleyPoolBank bank;
  FoleyPlayQueue queue;
  EXPECT_EQ(playInto(bank, queue, SoundFab3FoleyCue::rainRoof), -1);  // nothing built yet
  EXPECT_FALSE(bank.cursor(SoundFab3FoleyCue::rainRoof));
  bank.buildAllPools();

  const auto latch = SoundFab3FoleyCue::softCloseLatch;
  const auto glass = SoundFab3FoleyCue::uiGlassConfirm;
  std::vector<int> latchOrder;
  for (int i = 0; i < 5; ++i) {
    latchOrder.push_back(playInto(bank, queue, latch));
    if (i == 1) {
      EXPECT_EQ(playInto(bank, queue, glass), 0);
    }
  }
  EXPECT_EQ(latchOrder, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(bank.cursor(latch), 1);
  EXPECT_EQ(bank.cursor(glass), 1);
  EXPECT_FALSE(bank.cursor(SoundFab3FoleyCue::subBassThump));
  EXPECT_EQ(playInto(bank, queue, glass), 1);
}

TEST(FoleyPoolBank, APlayTheFullQueueTurnsAwayLeavesTheRoundRobinWhereItWas) {
  FoleyPoolBank bank;
  bank.buildAllPools();
  FoleyPlayQueue queue;
  const auto step = SoundFab3FoleyCue::timberStep;
  const auto rain = SoundFab3FoleyCue::rainRoof;
  // One step (variant 0), then rain until the queue holds its 64 plays.
  ASSERT_EQ(playInto(bank, queue, step), 0);
  for (std::size_t i = 1; i < FoleyPlayQueue::kCapacity; ++i) playInto(bank, queue, rain);
  ASSERT_EQ(queue.size(), FoleyPlayQueue::kCapacity);
  const auto rainCursor = bank.cursor(rain);

  // Turned away twice: the step's cursor and the rain's stay put.
  bool taken = true;
  EXPECT_EQ(playInto(bank, queue, step, &taken), 1);
  EXPECT_FALSE(taken);
  EXPECT_EQ(playInto(bank, queue, step, &taken), 1);
  EXPECT_FALSE(taken);
  playInto(bank, queue, rain, &taken);
  EXPECT_FALSE(taken);
  EXPECT_EQ(bank.cursor(step), 1);
  EXPECT_EQ(bank.cursor(rain), rainCursor);

  // Once there is room, the step that is played is the variant the dropped ones would have been.
  queue.pop();
  EXPECT_EQ(playInto(bank, queue, step, &taken), 1);
  EXPECT_TRUE(taken);
  EXPECT_EQ(bank.cursor(step), 2);
  queue.pop();
  EXPECT_EQ(playInto(bank, queue, step), 2);
}

}  // namespace
}  // namespace nimbrel
