/*
 * Exercises the fixed-capacity queue that passes shared sample buffers from one producer to one
 * consumer. The first test stays on one thread and uses reference counts to see who still holds a
 * buffer. The second runs both ends at once, retrying on a full or empty queue.
 */
#include "core/foley/foley_play_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace nimbrel {
namespace {

FoleyBufferPtr bufferOf(std::int64_t frames) {
  return FoleySampleBuffer::build(frames, [frames](float* left, float* right) {
    for (std::int64_t j = 0; j < frames; ++j) left[j] = right[j] = 0.0f;
  });
}

TEST(FoleyPlayQueue, KeepsOrderRefusesWhenFullAndReleasesWhatItHands) {
  FoleyPlayQueue queue;
  EXPECT_EQ(queue.pop(), nullptr);
  std::vector<FoleyBufferPtr> made;
  for (std::size_t i = 0; i < FoleyPlayQueue::kCapacity; ++i) {
    // Each buffer is a separate object, so the pointer comparison below proves order.
    made.push_back(bufferOf(static_cast<std::int64_t>(i + 1)));
    ASSERT_TRUE(queue.push(made.back()));
  }
  const auto extra = bufferOf(1);
  EXPECT_FALSE(queue.push(extra));
  EXPECT_EQ(extra.use_count(), 1);  // a refused play holds nothing
  EXPECT_EQ(queue.size(), FoleyPlayQueue::kCapacity);

  for (std::size_t i = 0; i < FoleyPlayQueue::kCapacity; ++i) {
    const auto got = queue.pop();
    ASSERT_EQ(got, made[i]);
    EXPECT_EQ(made[i].use_count(), 2);  // ours and `got`: the slot let go
  }
  EXPECT_EQ(queue.pop(), nullptr);
  EXPECT_TRUE(queue.push(extra));  // wraps around
}

TEST(FoleyPlayQueue, OneProducerAndOneConsumerThreadSeeEveryItemInOrder) {
  FoleyPlayQueue queue;
  std::vector<FoleyBufferPtr> items;
  // 200 items exceed the 64 slots, so the indices must wrap while both threads run.
  for (int i = 0; i < 200; ++i) items.push_back(bufferOf(1));
  std::vector<FoleyBufferPtr> seen;
  std::jthread consumer([&] {
    while (seen.size() < items.size()) {
      if (auto b = queue.pop()) seen.push_back(std::move(b));
    }
  });
  for (const auto& item : items) {
    while (!queue.push(item)) std::this_thread::yield();
  }
  // Only the consumer writes `seen`; joining first makes reading it here free of a data race.
  consumer.join();
  EXPECT_EQ(seen, items);
}

}  // namespace
}  // namespace nimbrel
