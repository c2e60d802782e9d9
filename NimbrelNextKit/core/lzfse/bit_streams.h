// The two bit streams of a compressed block. The encoder appends bits low-first and the
// decoder reads them back from the end of the payload towards its start, so symbols come out
// in the opposite order to the one they were written in.
#pragma once

#include <bit>
#include <cstdint>

#include "core/lzfse/lzfse_format.h"

namespace nimbrel::lzfse {

static_assert(std::endian::native == std::endian::little, "the stream layout assumes little-endian loads");

// Writes into memory the caller has sized: every flush stores eight bytes, so keep eight spare
// bytes beyond the largest payload.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* dst) : begin_(dst), pos_(dst) {}

  // bits < 2^n; at most 56 bits may be pending between flushes.
  [[gnu::always_inline]] void push(int n, std::uint64_t bits) {
    accum_ |= bits << count_;
    count_ += n;
  }

  // Move whole bytes out, keeping fewer than eight bits pending.
  [[gnu::always_inline]] void flush() {
    const int bytes = count_ >> 3;
    store64(pos_, accum_);
    pos_ += bytes;
    accum_ = bytes == 8 ? 0 : accum_ >> (bytes * 8);
    count_ -= bytes * 8;
  }

  // Write the last partial byte. Returns the header's bit count for the stream: minus the
  // number of unused high bits in that last byte (0 to -7).
  int finish() {
    flush();
    if (count_ == 0) return 0;
    *pos_++ = static_cast<std::uint8_t>(accum_);
    const int unused = 8 - count_;
    accum_ = 0;
    count_ = 0;
    return -unused;
  }

  std::size_t size() const { return static_cast<std::size_t>(pos_ - begin_); }

 private:
  std::uint8_t* begin_;
  std::uint8_t* pos_;
  std::uint64_t accum_ = 0;
  int count_ = 0;
};

// Reads a payload backwards. `floor` is the lowest address it may load from: look-ahead may
// reach a few bytes below the payload's own start, into the bytes before it in the block.
class BitReader {
 public:
  // `end` is one past the payload; `bitCount` is the header's 0..-7 value. False if the
  // payload is too short or the unused top bits are not zero.
  bool init(const std::uint8_t* floor, const std::uint8_t* end, int bitCount) {
    floor_ = floor;
    end_ = end;
    if (bitCount < -7 || bitCount > 0) return false;
    const int bytes = bitCount != 0 ? 8 : 7;
    if (end - floor < bytes) return false;
    pos_ = end - bytes;
    accum_ = 0;
    std::memcpy(&accum_, pos_, static_cast<std::size_t>(bytes));
    count_ = bytes * 8 + bitCount;
    return (accum_ >> count_) == 0;
  }

  // Top up to at least 56 bits. False if that would read below the floor.
  [[gnu::always_inline]] bool refill() {
    const int bytes = (63 - count_) >> 3;
    if (bytes == 0) return true;
    if (pos_ - floor_ < bytes) return false;
    pos_ -= bytes;
    std::uint64_t incoming = 0;
    if (end_ - pos_ >= 8) {
      incoming = load64(pos_);
    } else {
      std::memcpy(&incoming, pos_, static_cast<std::size_t>(bytes));
    }
    const int bits = bytes * 8;
    accum_ = (accum_ << bits) | (incoming & ((std::uint64_t{1} << bits) - 1));
    count_ += bits;
    return true;
  }

  // n <= count(); callers refill before each group of symbols, whose widths the tables bound.
  [[gnu::always_inline]] std::uint64_t pull(int n) {
    count_ -= n;
    const std::uint64_t result = accum_ >> count_;
    accum_ &= (std::uint64_t{1} << count_) - 1;
    return result;
  }

  int count() const { return count_; }

 private:
  const std::uint8_t* floor_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  const std::uint8_t* pos_ = nullptr;
  std::uint64_t accum_ = 0;
  int count_ = 0;  // valid bits in accum_, always below 64
};

}  // namespace nimbrel::lzfse
