#include "core/foley/foley_pool_bank.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

int variantIndex(const FoleyPools& pools, SoundFab3FoleyCue cue, const FoleyBufferPtr* picked) {
  const auto& list = pools.at(cue);
  return static_cast<int>(picked - list.data());
}

TEST(FoleyPoolBank, EachCueCyclesItsOwnVariantsWhateverElseIsPlayed) {
  FoleyPoolBank bank;
  EXPECT_EQ(bank.next(SoundFab3FoleyCue::rainRoof), nullptr);  // nothing built yet
  EXPECT_FALSE(bank.cursor(SoundFab3FoleyCue::rainRoof));
  bank.buildAllPools();

  const auto latch = SoundFab3FoleyCue::softCloseLatch;
  const auto glass = SoundFab3FoleyCue::uiGlassConfirm;
  std::vector<int> latchOrder;
  for (int i = 0; i < 5; ++i) {
    latchOrder.push_back(variantIndex(bank.pools(), latch, bank.next(latch)));
    if (i == 1) {
      EXPECT_EQ(variantIndex(bank.pools(), glass, bank.next(glass)), 0);
    }
  }
  EXPECT_EQ(latchOrder, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(bank.cursor(latch), 1);
  EXPECT_EQ(bank.cursor(glass), 1);
  EXPECT_FALSE(bank.cursor(SoundFab3FoleyCue::subBassThump));
  EXPECT_EQ(variantIndex(bank.pools(), glass, bank.next(glass)), 1);
}

}  // namespace
}  // namespace nimbrel
