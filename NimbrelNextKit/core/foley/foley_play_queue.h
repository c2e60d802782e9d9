// The hand-over from the thread that plays cues to the audio thread that feeds them to the
// output: a fixed ring of buffer references with one producer and one consumer and no lock, so a
// play never waits on the audio thread and never allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "core/foley/foley_sample_buffer.h"

namespace nimbrel {

class FoleyPlayQueue {
 public:
  // About 20 s of the longest cue: more plays than that waiting means the output is not
  // draining (no device), and further plays are dropped rather than piling up.
  static constexpr std::size_t kCapacity = 64;

  // Producer side. False, and nothing queued, when the ring is full.
  bool push(const FoleyBufferPtr& buffer) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[head % kCapacity] = buffer;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. Null when nothing is waiting.
  FoleyBufferPtr pop() {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    FoleyBufferPtr buffer = std::move(slots_[tail % kCapacity]);
    tail_.store(tail + 1, std::memory_order_release);
    return buffer;
  }

  std::size_t size() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<FoleyBufferPtr, kCapacity> slots_;
  alignas(64) std::atomic<std::size_t> head_{0};  // next slot to write
  alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to read
};

}  // namespace nimbrel
