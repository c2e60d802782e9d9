// Stream decoder: walks the blocks, checks every header field against the bytes that are
// really there and against the caller's output limit before trusting it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/lzfse/bit_streams.h"
#include "core/lzfse/fse_tables.h"
#include "core/lzfse/lzfse.h"
#include "core/lzfse/lzfse_format.h"
#include "core/lzfse/lzvn_block.h"

namespace nimbrel {

std::string_view describe(LzfseError error) {
  switch (error) {
    case LzfseError::Truncated:
      return "the LZFSE stream is truncated";
    case LzfseError::UnknownBlock:
      return "the data is not an LZFSE stream (unknown block magic)";
    case LzfseError::Corrupt:
      return "the LZFSE stream is corrupt";
    case LzfseError::OutputTooLarge:
      return "the LZFSE stream decodes to more bytes than allowed";
  }
  return "unknown LZFSE error";
}

namespace lzfse {
namespace {

// The fields of a compressed block header, whichever of the two layouts it came in.
struct CompressedHeader {
  std::uint32_t rawBytes = 0;
  std::uint32_t literals = 0;
  std::uint32_t matches = 0;
  std::uint32_t literalPayloadBytes = 0;
  std::uint32_t lmdPayloadBytes = 0;
  std::int32_t literalBits = 0;
  std::array<std::uint32_t, 4> literalState{};
  std::int32_t lmdBits = 0;
  std::uint32_t lState = 0;
  std::uint32_t mState = 0;
  std::uint32_t dState = 0;
  // L, M, D and literal frequencies, in that order, as stored.
  std::array<std::uint16_t, kAllSymbols> freq{};

  std::span<const std::uint16_t> lFreq() const { return {freq.data(), kLSymbols}; }
  std::span<const std::uint16_t> mFreq() const { return {freq.data() + kLSymbols, kMSymbols}; }
  std::span<const std::uint16_t> dFreq() const { return {freq.data() + kLSymbols + kMSymbols, kDSymbols}; }
  std::span<const std::uint16_t> literalFreq() const {
    return {freq.data() + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols};
  }
};

std::uint32_t field(std::uint64_t word, int offset, int bits) {
  return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << bits) - 1));
}

std::uint16_t load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The v2 header stores its frequency tables with a fixed prefix code, read low bit first:
// 0/1 in 2 bits, 2/3 in 3, 4..7 in 5, 8..23 in 8 and 24..1047 in 14.
bool readPackedFrequencies(const std::uint8_t* p, const std::uint8_t* end,
                           std::array<std::uint16_t, kAllSymbols>& freq) {
  std::uint32_t accum = 0;
  int count = 0;
  for (auto& value : freq) {
    while (p < end && count <= 24) {
      accum |= std::uint32_t{*p++} << count;
      count += 8;
    }
    int bits;
    if ((accum & 1) == 0) {
      bits = 2;
      value = static_cast<std::uint16_t>((accum >> 1) & 1);
    } else if ((accum & 2) == 0) {
      bits = 3;
      value = static_cast<std::uint16_t>(2 + ((accum >> 2) & 1));
    } else if ((accum & 4) == 0) {
      bits = 5;
      value = static_cast<std::uint16_t>(4 + ((accum >> 3) & 3));
    } else if ((accum & 8) == 0) {
      bits = 8;
      value = static_cast<std::uint16_t>(8 + ((accum >> 4) & 15));
    } else {
      bits = 14;
      value = static_cast<std::uint16_t>(24 + ((accum >> 4) & 1023));
    }
    if (bits > count) return false;
    accum >>= bits;
    count -= bits;
  }
  // The table must fill the header exactly, up to the padding of its last byte.
  return p == end && count < 8;
}

// Where the decoder's bytes come from. Blocks are read one at a time from their first byte:
// block(n) makes the first n bytes of the current block available, contiguous, and the bytes
// of a stored block's payload may instead be copied straight to their destination.
class Input {
 public:
  virtual ~Input() = default;
  // The first n bytes of the current block, or nullptr when the input ends before them. The
  // pointer stays valid until the next call.
  virtual const std::uint8_t* block(std::size_t n) = 0;
  // False when the input is known to end before the block's first n bytes. Lets a decoder
  // that sees all of its input refuse a truncated block before allocating for it.
  virtual bool mayHold(std::size_t n) const = 0;
  // Copies the block's bytes [offset, offset + n) to dst; `offset` is always the end of what
  // was made available or copied before.
  virtual bool copy(std::size_t offset, std::uint8_t* dst, std::size_t n) = 0;
  // Moves on to the next block, which starts `size` bytes after this one.
  virtual void next(std::size_t size) = 0;
};

// The whole stream, already in memory.
class SpanInput final : public Input {
 public:
  explicit SpanInput(std::span<const std::uint8_t> in) : in_(in) {}
  const std::uint8_t* block(std::size_t n) override { return mayHold(n) ? in_.data() + pos_ : nullptr; }
  bool mayHold(std::size_t n) const override { return n <= in_.size() - pos_; }
  bool copy(std::size_t offset, std::uint8_t* dst, std::size_t n) override {
    if (offset > in_.size() - pos_ || n > in_.size() - pos_ - offset) return false;
    std::memcpy(dst, in_.data() + pos_ + offset, n);
    return true;
  }
  void next(std::size_t size) override { pos_ += size; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

// A stream pulled from a reader: only the current block's leading bytes are held, and nothing
// is read beyond what the block being decoded needs.
class ReaderInput final : public Input {
 public:
  explicit ReaderInput(const LzfseReader& read) : read_(read) {}

  const std::uint8_t* block(std::size_t n) override {
    // Grow with the bytes that really arrive, so a header that promises more than the input
    // holds costs no more memory than the input itself.
    while (buffer_.size() < n) {
      const std::size_t have = buffer_.size();
      const std::size_t want = std::min(n - have, std::max(have, kFirstChunk));
      buffer_.resize(have + want);
      const std::size_t got = fill(buffer_.data() + have, want);
      buffer_.resize(have + got);
      if (got < want) return nullptr;
    }
    return buffer_.data();
  }
  bool mayHold(std::size_t) const override { return true; }
  bool copy(std::size_t, std::uint8_t* dst, std::size_t n) override { return fill(dst, n) == n; }
  void next(std::size_t) override { buffer_.clear(); }

 private:
  static constexpr std::size_t kFirstChunk = std::size_t{64} << 10;

  // Reads until n bytes have arrived or the input ends; returns how many arrived.
  std::size_t fill(std::uint8_t* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      const std::size_t r = read_({dst + got, n - got});
      if (r == 0) break;
      got += std::min(r, n - got);
    }
    return got;
  }

  const LzfseReader& read_;
  std::vector<std::uint8_t> buffer_;
};

// Upper bounds on a compressed block's payloads. No literal takes more than 10 bits (1,024
// states) and no L, M, D triple more than 54 (6 + 8, 6 + 11 and 8 + 15 bits of state and extra
// bits); the bounds allow well over that, plus the padding a stream's reader starts with. A
// header that claims more is corrupt, and saying so before reading keeps a reader from waiting
// for, or holding, gigabytes that a 32-bit field promises.
constexpr std::uint64_t maxLiteralPayload(std::uint64_t literals) {
  return 2 * literals + 32;
}
constexpr std::uint64_t maxLmdPayload(std::uint64_t matches) {
  return 8 * matches + 32;
}

// An LZVN payload needs at most two bytes per output byte (a run of one literal) plus its
// 8-byte end marker. Only no-op opcodes could make it longer, which no encoder pads with.
constexpr std::uint64_t maxLzvnPayload(std::uint64_t rawBytes) {
  return 2 * rawBytes + 8;
}

// Stored payloads are copied to the output in pieces of this size, so the output grows only
// with the bytes that really arrive.
constexpr std::size_t kStoredPiece = std::size_t{1} << 20;

// The v2 header's frequency tables take at most 14 bits per symbol.
constexpr std::size_t kV2MaxHeaderSize = kV2FixedHeaderSize + (kAllSymbols * 14 + 7) / 8;

class StreamDecoder {
 public:
  StreamDecoder(Input& in, std::size_t cap) : in_(in), cap_(cap) {}

  std::optional<LzfseError> run() {
    while (true) {
      const std::uint8_t* magicBytes = in_.block(4);
      if (magicBytes == nullptr) return LzfseError::Truncated;
      const std::uint32_t magic = load32(magicBytes);
      std::optional<LzfseError> error;
      switch (magic) {
        case kEndOfStreamMagic:
          out_.resize(produced_);
          return std::nullopt;
        case kUncompressedMagic:
          error = storedBlock();
          break;
        case kLzvnMagic:
          error = lzvnBlock();
          break;
        case kCompressedV1Magic:
        case kCompressedV2Magic:
          error = compressedBlock(magic);
          break;
        default:
          return LzfseError::UnknownBlock;
      }
      if (error) return error;
    }
  }

  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Makes room for `rawBytes` more output (plus slack for wide copies), once the count has
  // passed the caller's limit. Capacity grows geometrically across blocks but never past the
  // limit, so the output costs at most the limit, and twice that while it moves.
  std::optional<LzfseError> reserveOutput(std::uint64_t rawBytes) {
    if (rawBytes > cap_ - produced_) return LzfseError::OutputTooLarge;
    const std::size_t needed = produced_ + static_cast<std::size_t>(rawBytes) + kSlack;
    if (needed > out_.capacity()) {
      const std::size_t ceiling = cap_ > SIZE_MAX - kSlack ? SIZE_MAX : cap_ + kSlack;
      const std::size_t doubled = out_.capacity() > ceiling / 2 ? ceiling : out_.capacity() * 2;
      out_.reserve(std::max(needed, std::min(doubled, ceiling)));
    }
    out_.resize(needed);
    return std::nullopt;
  }

  std::optional<LzfseError> storedBlock() {
    const std::uint8_t* h = in_.block(kUncompressedHeaderSize);
    if (h == nullptr) return LzfseError::Truncated;
    const std::uint32_t raw = load32(h + 4);
    if (!in_.mayHold(kUncompressedHeaderSize + std::size_t{raw})) return LzfseError::Truncated;
    if (raw > cap_ - produced_) return LzfseError::OutputTooLarge;
    for (std::size_t done = 0; done < raw;) {
      const std::size_t piece = std::min<std::size_t>(raw - done, kStoredPiece);
      if (auto e = reserveOutput(piece)) return e;
      if (!in_.copy(kUncompressedHeaderSize + done, out_.data() + produced_, piece))
        return LzfseError::Truncated;
      produced_ += piece;
      done += piece;
    }
    in_.next(kUncompressedHeaderSize + std::size_t{raw});
    return std::nullopt;
  }

  std::optional<LzfseError> lzvnBlock() {
    const std::uint8_t* h = in_.block(kLzvnHeaderSize);
    if (h == nullptr) return LzfseError::Truncated;
    const std::uint32_t raw = load32(h + 4);
    const std::uint32_t payload = load32(h + 8);
    const std::size_t blockSize = kLzvnHeaderSize + std::size_t{payload};
    if (!in_.mayHold(blockSize)) return LzfseError::Truncated;
    // No LZVN opcode yields more than 271 bytes for its 2 bytes, so a header that claims more
    // is lying; refuse it before allocating for it.
    if (std::uint64_t{raw} > std::uint64_t{payload} * 136 || payload > maxLzvnPayload(raw))
      return LzfseError::Corrupt;
    if (raw > cap_ - produced_) return LzfseError::OutputTooLarge;
    const std::uint8_t* block = in_.block(blockSize);
    if (block == nullptr) return LzfseError::Truncated;
    if (auto e = reserveOutput(raw)) return e;
    if (!decodeLzvnPayload({block + kLzvnHeaderSize, payload}, out_, produced_, raw))
      return LzfseError::Corrupt;
    produced_ += raw;
    in_.next(blockSize);
    return std::nullopt;
  }

  std::optional<LzfseError> readV1Header(CompressedHeader& h, std::size_t& headerSize) {
    const std::uint8_t* p = in_.block(kV1HeaderSize);
    if (p == nullptr) return LzfseError::Truncated;
    h.rawBytes = load32(p + 4);
    h.literals = load32(p + 12);
    h.matches = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    h.literalBits = static_cast<std::int32_t>(load32(p + 28));
    for (int i = 0; i < 4; ++i) h.literalState[i] = load16(p + 32 + 2 * i);
    h.lmdBits = static_cast<std::int32_t>(load32(p + 40));
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    for (int i = 0; i < kAllSymbols; ++i) h.freq[i] = load16(p + 50 + 2 * i);
    headerSize = kV1HeaderSize;
    return std::nullopt;
  }

  std::optional<LzfseError> readV2Header(CompressedHeader& h, std::size_t& headerSize) {
    const std::uint8_t* p = in_.block(kV2FixedHeaderSize);
    if (p == nullptr) return LzfseError::Truncated;
    const std::uint64_t w0 = load64(p + 8);
    const std::uint64_t w1 = load64(p + 16);
    const std::uint64_t w2 = load64(p + 24);
    h.rawBytes = load32(p + 4);
    headerSize = field(w2, 0, 32);
    if (headerSize < kV2FixedHeaderSize || headerSize > kV2MaxHeaderSize) return LzfseError::Corrupt;
    h.literals = field(w0, 0, 20);
    h.literalPayloadBytes = field(w0, 20, 20);
    h.matches = field(w0, 40, 20);
    h.literalBits = static_cast<std::int32_t>(field(w0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[i] = field(w1, 10 * i, 10);
    h.lmdPayloadBytes = field(w1, 40, 20);
    h.lmdBits = static_cast<std::int32_t>(field(w1, 60, 3)) - 7;
    h.lState = field(w2, 32, 10);
    h.mState = field(w2, 42, 10);
    h.dState = field(w2, 52, 10);
    // A header without tables leaves them all zero; that only works for an empty block.
    if (headerSize > kV2FixedHeaderSize) {
      p = in_.block(headerSize);
      if (p == nullptr) return LzfseError::Truncated;
      if (!readPackedFrequencies(p + kV2FixedHeaderSize, p + headerSize, h.freq)) return LzfseError::Corrupt;
    }
    return std::nullopt;
  }

  static bool tableUsable(std::span<const std::uint16_t> freq, std::uint32_t states, bool used) {
    const std::uint32_t sum = frequencySum(freq);
    return used ? sum == states : sum <= states;
  }

  std::optional<LzfseError> compressedBlock(std::uint32_t magic) {
    CompressedHeader h;
    std::size_t headerSize = 0;
    if (auto e = magic == kCompressedV1Magic ? readV1Header(h, headerSize) : readV2Header(h, headerSize))
      return e;

    const std::uint64_t payload = std::uint64_t{h.literalPayloadBytes} + h.lmdPayloadBytes;
    const std::uint64_t blockSize = headerSize + payload;
    if (!in_.mayHold(static_cast<std::size_t>(blockSize))) return LzfseError::Truncated;
    const bool hasLiterals = h.literals > 0;
    const bool hasMatches = h.matches > 0;
    // Each triple emits at most the longest match besides its literals.
    if (h.literals > kLiteralsPerBlock || h.matches > kMatchesPerBlock ||
        h.rawBytes > std::uint64_t{h.literals} + std::uint64_t{h.matches} * kMaxMValue ||
        h.literalPayloadBytes > maxLiteralPayload(h.literals) || h.lmdPayloadBytes > maxLmdPayload(h.matches))
      return LzfseError::Corrupt;
    for (auto s : h.literalState)
      if (s >= kLiteralStates) return LzfseError::Corrupt;
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) return LzfseError::Corrupt;
    if (!tableUsable(h.lFreq(), kLStates, hasMatches) || !tableUsable(h.mFreq(), kMStates, hasMatches) ||
        !tableUsable(h.dFreq(), kDStates, hasMatches) ||
        !tableUsable(h.literalFreq(), kLiteralStates, hasLiterals))
      return LzfseError::Corrupt;
    if (h.rawBytes > cap_ - produced_) return LzfseError::OutputTooLarge;
    const std::uint8_t* blockStart = in_.block(static_cast<std::size_t>(blockSize));
    if (blockStart == nullptr) return LzfseError::Truncated;
    if (auto e = reserveOutput(h.rawBytes)) return e;

    const std::uint8_t* literalPayload = blockStart + headerSize;
    const std::uint8_t* lmdPayload = literalPayload + h.literalPayloadBytes;
    const std::uint8_t* lmdEnd = lmdPayload + h.lmdPayloadBytes;

    // Literals come first, as four interleaved FSE streams.
    const std::uint32_t literalCount = (h.literals + 3) & ~3u;
    if (hasLiterals) {
      buildLiteralDecoder(h.literalFreq(), literalTable_);
      BitReader in;
      // Look-ahead of the literal stream may read into the block header, never before it.
      if (!in.init(blockStart, lmdPayload, h.literalBits)) return LzfseError::Corrupt;
      std::array<std::uint32_t, 4> state = h.literalState;
      for (std::uint32_t i = 0; i < literalCount; i += 4) {
        if (!in.refill()) return LzfseError::Corrupt;
        for (int k = 0; k < 4; ++k) {
          const FseLiteralEntry e = literalTable_[state[k]];
          literals_[i + k] = e.symbol;
          state[k] = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(in.pull(e.bits)));
        }
      }
    }

    if (hasMatches) {
      buildValueDecoder(h.lFreq(), kLCoding, lTable_);
      buildValueDecoder(h.mFreq(), kMCoding, mTable_);
      buildValueDecoder(h.dFreq(), kDCoding, dTable_);
    }
    BitReader in;
    if (!in.init(lmdPayload, lmdEnd, h.lmdBits)) return LzfseError::Corrupt;
    std::uint32_t ls = h.lState, ms = h.mState, ds = h.dState;
    std::uint8_t* const out = out_.data();
    std::size_t dst = produced_;
    const std::size_t blockEnd = produced_ + h.rawBytes;
    const std::uint8_t* lit = literals_.data();
    const std::uint8_t* const litEnd = lit + literalCount;
    std::int64_t distance = -1;  // no distance to repeat until the block sets one
    for (std::uint32_t n = 0; n < h.matches; ++n) {
      if (!in.refill()) return LzfseError::Corrupt;
      const std::uint32_t L = decodeValue(lTable_[ls], in, ls);
      const std::uint32_t M = decodeValue(mTable_[ms], in, ms);
      const std::uint32_t D = decodeValue(dTable_[ds], in, ds);
      if (D != 0) distance = D;
      if (L > static_cast<std::size_t>(litEnd - lit) || std::uint64_t{L} + M > blockEnd - dst)
        return LzfseError::Corrupt;
      if (distance <= 0 || static_cast<std::uint64_t>(distance) > dst + L) return LzfseError::Corrupt;
      // Wide copies may spill up to 15 bytes past the block; reserveOutput left that slack and
      // the literal buffer has the same margin.
      std::uint8_t* to = out + dst;
      for (std::uint32_t i = 0; i < L; i += 16) std::memcpy(to + i, lit + i, 16);
      lit += L;
      to += L;
      copyMatch(to, static_cast<std::size_t>(distance), M);
      dst += std::size_t{L} + M;
    }
    if (dst != blockEnd) return LzfseError::Corrupt;
    produced_ = blockEnd;
    in_.next(static_cast<std::size_t>(blockSize));
    return std::nullopt;
  }

  [[gnu::always_inline]] static std::uint32_t decodeValue(const FseValueEntry& e, BitReader& in,
                                                          std::uint32_t& state) {
    const auto bits = static_cast<std::uint32_t>(in.pull(e.totalBits));
    state = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(bits >> e.valueBits));
    return e.base + (bits & ((1u << e.valueBits) - 1));
  }

  // Copies an LZ match that may overlap its own output.
  static void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = to - distance;
    if (distance >= 8) {
      for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
      return;
    }
    // A short distance repeats a pattern; after the first few bytes the same pattern sits at a
    // multiple of the distance that is at least 8, which allows wide copies again.
    std::size_t wide = distance;
    while (wide < 8) wide += distance;
    const std::size_t head = std::min(length, wide - distance);
    for (std::size_t i = 0; i < head; ++i) to[i] = from[i];
    for (std::size_t i = head; i < length; i += 8) std::memcpy(to + i, to + i - wide, 8);
  }

  static constexpr std::size_t kSlack = 32;

  Input& in_;
  std::size_t cap_;
  std::size_t produced_ = 0;
  std::vector<std::uint8_t> out_;
  std::array<FseLiteralEntry, kLiteralStates> literalTable_{};
  std::array<FseValueEntry, kLStates> lTable_{};
  std::array<FseValueEntry, kMStates> mTable_{};
  std::array<FseValueEntry, kDStates> dTable_{};
  std::array<std::uint8_t, kLiteralsPerBlock + 64> literals_{};
};

}  // namespace
}  // namespace lzfse

namespace {

std::optional<std::vector<std::uint8_t>> decodeFrom(lzfse::Input& input, std::size_t maxOutputBytes,
                                                    LzfseError* error) {
  auto decoder = std::make_unique<lzfse::StreamDecoder>(input, maxOutputBytes);
  if (auto e = decoder->run()) {
    if (error) *error = *e;
    return std::nullopt;
  }
  return decoder->take();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t> stream,
                                                     std::size_t maxOutputBytes, LzfseError* error) {
  lzfse::SpanInput input(stream);
  return decodeFrom(input, maxOutputBytes, error);
}

std::optional<std::vector<std::uint8_t>> lzfseDecodeFrom(const LzfseReader& read, std::size_t maxOutputBytes,
                                                         LzfseError* error) {
  lzfse::ReaderInput input(read);
  return decodeFrom(input, maxOutputBytes, error);
}

}  // namespace nimbrel
