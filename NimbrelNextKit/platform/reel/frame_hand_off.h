// A small bounded first-in first-out hand-off between two threads. put() waits while the queue
// is full and take() while it is empty; both give up when the caller's stop token is triggered
// or the hand-off is closed, so neither side can be left waiting for a partner that has gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace nimbrel {

template <class T>
class FrameHandOff {
 public:
  explicit FrameHandOff(std::size_t capacity) : capacity_(capacity) {}

  // False when the item was not queued: the hand-off was closed or `stop` was triggered.
  bool put(T item, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; })) return false;
    if (closed_) return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  // The oldest item; none once the hand-off is closed and drained, or when `stop` is triggered.
  std::optional<T> take(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }

  // No more puts; takes still receive what is queued, then none.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace nimbrel
