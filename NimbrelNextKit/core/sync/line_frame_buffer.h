// Splits the byte stream of one live-sync connection into frames, one per line feed, however the
// stream arrives: a frame split over several reads is joined, several frames in one read are
// separated. Memory stays bounded whatever the peer sends: a line longer than kMaxLineBytes is
// thrown away up to its line feed, and a peer that sends more than kMaxDiscardedBytes of such
// lines is to be disconnected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace nimbrel {

class LineFrameBuffer {
 public:
  // Longest line kept (without its line feed); a share code that passes the share limit needs at
  // most 5476 bytes.
  static constexpr std::size_t kMaxLineBytes = 8192;
  // Bytes of overlong lines a connection may send over its life before it is closed.
  static constexpr std::size_t kMaxDiscardedBytes = 1u << 20;

  // Called with each complete line, without its line feed.
  using LineHandler = std::function<void(std::span<const std::uint8_t> line)>;

  // Takes the next bytes of the stream and hands every line they complete to `onLine`, in order.
  // Returns false once the peer has sent more than kMaxDiscardedBytes of overlong lines; the
  // buffer then takes nothing more.
  bool append(std::span<const std::uint8_t> bytes, const LineHandler& onLine);

  // Bytes held for the line still being received (never more than kMaxLineBytes).
  std::size_t pendingBytes() const { return pending_.size(); }
  std::size_t discardedBytes() const { return discarded_; }
  bool exhausted() const { return discarded_ > kMaxDiscardedBytes; }

 private:
  std::vector<std::uint8_t> pending_;
  bool discarding_ = false;  // inside an overlong line: drop everything up to its line feed
  std::size_t discarded_ = 0;
};

}  // namespace nimbrel
