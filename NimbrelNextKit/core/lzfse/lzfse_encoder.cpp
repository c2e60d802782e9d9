// Stream encoder. Inputs below a few kilobytes become one LZVN block (FSE tables would cost
// more than they save); larger inputs are parsed into literal runs and matches with a
// hash-chain search and lazy matching, and written as FSE-coded bvx2 blocks.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "core/lzfse/bit_streams.h"
#include "core/lzfse/fse_tables.h"
#include "core/lzfse/lzfse.h"
#include "core/lzfse/lzfse_format.h"
#include "core/lzfse/lzvn_block.h"

namespace nimbrel {
namespace lzfse {
namespace {

constexpr std::size_t kLzvnThreshold = 4096;
constexpr std::size_t kTinyInput = 8;
// Stored blocks hold a 32-bit count; keep well inside it.
constexpr std::size_t kMaxStoredBlock = std::size_t{1} << 30;
// Positions are 32-bit within a segment; matches never cross a segment border.
constexpr std::size_t kSegmentSize = std::size_t{1} << 30;

void appendMagic(std::vector<std::uint8_t>& out, std::uint32_t magic) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  store32(out.data() + at, magic);
}

void appendStored(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  std::size_t done = 0;
  while (done < input.size()) {
    const std::size_t n = std::min(kMaxStoredBlock, input.size() - done);
    appendMagic(out, kUncompressedMagic);
    appendMagic(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(done),
               input.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
  }
}

std::uint8_t lengthSymbol(std::uint32_t v, const ValueCoding& c) {
  if (v < 16) return static_cast<std::uint8_t>(v);
  std::uint8_t s = 16;
  while (s < 19 && v >= c.base[s + 1]) ++s;
  return s;
}

std::uint8_t distanceSymbol(std::uint32_t d) {
  if (d < 4) return static_cast<std::uint8_t>(d);
  // Symbols come in groups of four; group g (g >= 1) starts at 2^(g+2) - 4 and each of its
  // symbols spans 2^g distances.
  const int g = std::bit_width(d + 4) - 3;
  const std::uint32_t groupBase = (1u << (g + 2)) - 4;
  return static_cast<std::uint8_t>(4 * g + ((d - groupBase) >> g));
}

// The fixed prefix code of the v2 header's frequency tables (see the decoder).
void packFrequency(std::uint32_t v, std::uint32_t& bits, int& count) {
  static constexpr std::array<std::uint8_t, 8> kSmall = {0, 2, 1, 5, 3, 11, 19, 27};
  static constexpr std::array<std::uint8_t, 8> kSmallBits = {2, 2, 3, 3, 5, 5, 5, 5};
  if (v < 8) {
    bits = kSmall[v];
    count = kSmallBits[v];
  } else if (v < 24) {
    bits = 7 + ((v - 8) << 4);
    count = 8;
  } else {
    bits = 15 + ((v - 24) << 4);
    count = 14;
  }
}

[[gnu::always_inline]] inline void fseEncode(std::uint32_t& state, const FseEncoderEntry& e, BitWriter& w) {
  const bool high = static_cast<std::int32_t>(state) >= e.s0;
  const int bits = high ? e.k : e.k - 1;
  w.push(bits, state & ((1u << bits) - 1));
  state = static_cast<std::uint32_t>((high ? e.delta0 : e.delta1) + static_cast<std::int32_t>(state >> bits));
}

// Collects literals and L/M/D triples and writes them out as bvx2 blocks.
class BlockWriter {
 public:
  explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {
    l_.reserve(kMatchesPerBlock);
    m_.reserve(kMatchesPerBlock);
    d_.reserve(kMatchesPerBlock);
  }

  // `literal` bytes at `lit`, then a match of `match` bytes at `distance`. Splits values the
  // format cannot hold in one triple.
  void add(const std::uint8_t* lit, std::uint32_t literal, std::uint32_t match, std::uint32_t distance) {
    while (literal > kMaxLValue) {
      push(lit, kMaxLValue, 0, kAnyDistance);
      lit += kMaxLValue;
      literal -= kMaxLValue;
    }
    while (match > kMaxMValue) {
      push(lit, literal, kMaxMValue, distance);
      lit += literal;
      literal = 0;
      match -= kMaxMValue;
    }
    if (literal > 0 || match > 0) push(lit, literal, match, distance);
  }

  // Trailing literals that no match follows.
  void addLiterals(const std::uint8_t* lit, std::uint32_t literal) { add(lit, literal, 0, kAnyDistance); }

  void finish() {
    flushBlock();
    appendMagic(out_, kEndOfStreamMagic);
  }

 private:
  // Literal-only triples still carry a distance, and a decoder checks it against the output so
  // far. Repeating the block's last distance is always valid and costs the fewest bits; a
  // block's first triple uses 1.
  static constexpr std::uint32_t kAnyDistance = 0;

  void push(const std::uint8_t* lit, std::uint32_t literal, std::uint32_t match, std::uint32_t distance) {
    if (l_.size() == kMatchesPerBlock || literals_.size() + literal > kLiteralsPerBlock - 4) flushBlock();
    if (distance == kAnyDistance) distance = d_.empty() ? 1 : d_.back();
    literals_.insert(literals_.end(), lit, lit + literal);
    l_.push_back(literal);
    m_.push_back(match);
    d_.push_back(distance);
    raw_ += literal + match;
  }

  void flushBlock() {
    if (l_.empty()) return;
    std::array<std::uint32_t, kLiteralSymbols> litCount{};
    for (auto b : literals_) ++litCount[b];
    // The four literal streams need a multiple of four literals; the padding is never output,
    // so repeat the commonest byte and add no symbol to the table.
    const auto common =
        static_cast<std::uint8_t>(std::max_element(litCount.begin(), litCount.end()) - litCount.begin());
    while (literals_.size() % 4 != 0) {
      literals_.push_back(common);
      ++litCount[common];
    }
    const std::size_t n = l_.size();

    std::array<std::uint32_t, kLSymbols> lCount{};
    std::array<std::uint32_t, kMSymbols> mCount{};
    std::array<std::uint32_t, kDSymbols> dCount{};
    lSym_.resize(n);
    mSym_.resize(n);
    dSym_.resize(n);
    dCoded_.resize(n);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // A distance equal to the previous one is sent as 0.
      dCoded_[i] = d_[i] == previous ? 0 : d_[i];
      previous = d_[i];
      lSym_[i] = lengthSymbol(l_[i], kLCoding);
      mSym_[i] = lengthSymbol(m_[i], kMCoding);
      dSym_[i] = distanceSymbol(dCoded_[i]);
      ++lCount[lSym_[i]];
      ++mCount[mSym_[i]];
      ++dCount[dSym_[i]];
    }

    std::array<std::uint16_t, kAllSymbols> freq{};
    std::span<std::uint16_t> lFreq(freq.data(), kLSymbols);
    std::span<std::uint16_t> mFreq(freq.data() + kLSymbols, kMSymbols);
    std::span<std::uint16_t> dFreq(freq.data() + kLSymbols + kMSymbols, kDSymbols);
    std::span<std::uint16_t> litFreq(freq.data() + kLSymbols + kMSymbols + kDSymbols, kLiteralSymbols);
    normalizeCounts(lCount, kLStates, lFreq);
    normalizeCounts(mCount, kMStates, mFreq);
    normalizeCounts(dCount, kDStates, dFreq);
    normalizeCounts(litCount, kLiteralStates, litFreq);

    std::array<FseEncoderEntry, kLSymbols> lEnc;
    std::array<FseEncoderEntry, kMSymbols> mEnc;
    std::array<FseEncoderEntry, kDSymbols> dEnc;
    std::array<FseEncoderEntry, kLiteralSymbols> litEnc;
    buildEncoder(lFreq, kLStates, lEnc);
    buildEncoder(mFreq, kMStates, mEnc);
    buildEncoder(dFreq, kDStates, dEnc);
    buildEncoder(litFreq, kLiteralStates, litEnc);

    // Room for the largest possible block: header with 14-bit table entries, 10 bits per
    // literal, 61 bits per triple, padding and the writers' eight-byte stores.
    const std::size_t start = out_.size();
    const std::size_t bound =
        kV2FixedHeaderSize + (kAllSymbols * 14 + 7) / 8 + literals_.size() * 10 / 8 + n * 8 + 64;
    out_.resize(start + bound);
    std::uint8_t* const block = out_.data() + start;

    std::size_t pos = kV2FixedHeaderSize;
    std::uint32_t accum = 0;
    int count = 0;
    for (auto f : freq) {
      std::uint32_t bits;
      int width;
      packFrequency(f, bits, width);
      accum |= bits << count;
      count += width;
      while (count >= 8) {
        block[pos++] = static_cast<std::uint8_t>(accum);
        accum >>= 8;
        count -= 8;
      }
    }
    if (count > 0) block[pos++] = static_cast<std::uint8_t>(accum);
    const std::size_t headerSize = pos;

    std::array<std::uint32_t, 4> litState{};
    BitWriter litOut(block + pos);
    for (std::size_t i = literals_.size(); i > 0;) {
      i -= 4;
      fseEncode(litState[3], litEnc[literals_[i + 3]], litOut);
      fseEncode(litState[2], litEnc[literals_[i + 2]], litOut);
      fseEncode(litState[1], litEnc[literals_[i + 1]], litOut);
      fseEncode(litState[0], litEnc[literals_[i + 0]], litOut);
      litOut.flush();
    }
    const int literalBits = litOut.finish();
    const std::size_t literalPayload = litOut.size();
    pos += literalPayload;

    // The L/M/D payload starts with eight zero bytes so a decoder's look-ahead stays inside it.
    std::memset(block + pos, 0, 8);
    BitWriter lmdOut(block + pos + 8);
    std::uint32_t ls = 0, ms = 0, ds = 0;
    for (std::size_t i = n; i > 0;) {
      --i;
      const std::uint8_t dsym = dSym_[i];
      lmdOut.push(kDCoding.extraBits[dsym], dCoded_[i] - kDCoding.base[dsym]);
      fseEncode(ds, dEnc[dsym], lmdOut);
      const std::uint8_t msym = mSym_[i];
      lmdOut.push(kMCoding.extraBits[msym], m_[i] - kMCoding.base[msym]);
      fseEncode(ms, mEnc[msym], lmdOut);
      const std::uint8_t lsym = lSym_[i];
      lmdOut.push(kLCoding.extraBits[lsym], l_[i] - kLCoding.base[lsym]);
      fseEncode(ls, lEnc[lsym], lmdOut);
      lmdOut.flush();
    }
    const int lmdBits = lmdOut.finish();
    const std::size_t lmdPayload = 8 + lmdOut.size();
    pos += lmdPayload;

    store32(block, kCompressedV2Magic);
    store32(block + 4, raw_);
    const std::uint64_t w0 = std::uint64_t{static_cast<std::uint32_t>(literals_.size())} |
                             (std::uint64_t{literalPayload} << 20) | (std::uint64_t{n} << 40) |
                             (std::uint64_t(7 + literalBits) << 60);
    const std::uint64_t w1 = std::uint64_t{litState[0]} | (std::uint64_t{litState[1]} << 10) |
                             (std::uint64_t{litState[2]} << 20) | (std::uint64_t{litState[3]} << 30) |
                             (std::uint64_t{lmdPayload} << 40) | (std::uint64_t(7 + lmdBits) << 60);
    const std::uint64_t w2 = std::uint64_t{headerSize} | (std::uint64_t{ls} << 32) |
                             (std::uint64_t{ms} << 42) | (std::uint64_t{ds} << 52);
    store64(block + 8, w0);
    store64(block + 16, w1);
    store64(block + 24, w2);
    out_.resize(start + pos);

    literals_.clear();
    l_.clear();
    m_.clear();
    d_.clear();
    raw_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> literals_;
  std::vector<std::uint32_t> l_, m_, d_, dCoded_;
  std::vector<std::uint8_t> lSym_, mSym_, dSym_;
  std::uint32_t raw_ = 0;
};

// Hash chains over 4-byte prefixes: the newest position of each hash, and for every position
// the previous one with the same hash, within the format's distance window.
class MatchFinder {
 public:
  struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
  };

  // Tables sized for `inputSize` bytes: small inputs get small tables, so a few kilobytes do
  // not pay for clearing megabytes.
  explicit MatchFinder(std::size_t inputSize)
      : hashBits_(std::clamp(static_cast<int>(std::bit_width(inputSize)) - 2, 10, kMaxHashBits)),
        head_(std::size_t{1} << hashBits_, -1),
        chain_(std::min(kWindow, std::bit_ceil(std::max<std::size_t>(inputSize, 1))), -1),
        chainMask_(chain_.size() - 1) {}

  void reset() { std::fill(head_.begin(), head_.end(), -1); }

  void insert(const std::uint8_t* src, std::int32_t pos) {
    const std::uint32_t h = hash(src + pos);
    chain_[static_cast<std::size_t>(pos) & chainMask_] = head_[h];
    head_[h] = pos;
  }

  // Best match for src[pos...] among the previously inserted positions. `limit` is how many
  // bytes are left in the input.
  Match find(const std::uint8_t* src, std::int32_t pos, std::uint32_t limit) const {
    Match best;
    std::int32_t candidate = head_[hash(src + pos)];
    const std::uint32_t first = load32(src + pos);
    for (int depth = 0; depth < kMaxDepth && candidate >= 0; ++depth) {
      const auto distance = static_cast<std::uint32_t>(pos - candidate);
      if (distance > kMaxDValue) break;
      // Cheap rejection: the byte just past the best length must match too.
      if (load32(src + candidate) == first &&
          (best.length == 0 ||
           (best.length < limit && src[candidate + best.length] == src[pos + best.length]))) {
        const std::uint32_t length = extend(src + candidate, src + pos, limit);
        if (length > best.length) {
          best = {length, distance};
          if (length >= kNiceLength) break;
        }
      }
      const std::int32_t next = chain_[static_cast<std::size_t>(candidate) & chainMask_];
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
    return best;
  }

 private:
  static constexpr int kMaxHashBits = 16;
  static constexpr std::size_t kWindow = std::size_t{1} << 18;
  static_assert(kWindow > kMaxDValue);
  static constexpr int kMaxDepth = 8;
  static constexpr std::uint32_t kNiceLength = 128;

  std::uint32_t hash(const std::uint8_t* p) const { return (load32(p) * 2654435761u) >> (32 - hashBits_); }

  static std::uint32_t extend(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
    std::uint32_t n = 4;
    while (n + 8 <= limit) {
      const std::uint64_t x = load64(a + n) ^ load64(b + n);
      if (x != 0) return n + static_cast<std::uint32_t>(std::countr_zero(x) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  int hashBits_;
  std::vector<std::int32_t> head_;
  // Ring of previous positions; as long as the format's window, or the whole input if shorter.
  std::vector<std::int32_t> chain_;
  std::size_t chainMask_;
};

// Lazy parse of one segment: a match is taken unless the next position starts a longer one.
void parseSegment(const std::uint8_t* src, std::size_t size, MatchFinder& finder, BlockWriter& writer) {
  constexpr std::uint32_t kMinMatch = 4;
  constexpr std::uint32_t kGoodMatch = 64;  // long enough to take without looking further
  finder.reset();
  const auto n = static_cast<std::int32_t>(size);
  std::int32_t literalStart = 0;
  std::int32_t inserted = 0;  // positions below this are in the chains
  std::int32_t i = 0;
  auto insertUpTo = [&](std::int32_t end) {
    for (; inserted < end && inserted + 4 <= n; ++inserted) finder.insert(src, inserted);
  };
  while (i + 4 <= n) {
    MatchFinder::Match m = finder.find(src, i, static_cast<std::uint32_t>(n - i));
    insertUpTo(i + 1);
    if (m.length < kMinMatch) {
      ++i;
      continue;
    }
    while (m.length < kGoodMatch && i + 5 <= n) {
      const MatchFinder::Match next = finder.find(src, i + 1, static_cast<std::uint32_t>(n - i - 1));
      insertUpTo(i + 2);
      if (next.length <= m.length) break;
      ++i;
      m = next;
    }
    writer.add(src + literalStart, static_cast<std::uint32_t>(i - literalStart), m.length, m.distance);
    i += static_cast<std::int32_t>(m.length);
    insertUpTo(i);
    literalStart = i;
  }
  writer.addLiterals(src + literalStart, static_cast<std::uint32_t>(n - literalStart));
}

void appendLzfseBlocks(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  auto finder = std::make_unique<MatchFinder>(std::min(input.size(), kSegmentSize));
  BlockWriter writer(out);
  for (std::size_t done = 0; done < input.size(); done += kSegmentSize) {
    parseSegment(input.data() + done, std::min(kSegmentSize, input.size() - done), *finder, writer);
  }
  writer.finish();
}

}  // namespace
}  // namespace lzfse

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input) {
  using namespace lzfse;
  std::vector<std::uint8_t> out;
  const std::size_t storedSize = input.size() + kUncompressedHeaderSize + 4;
  if (input.size() >= kTinyInput && input.size() < kLzvnThreshold) {
    appendMagic(out, kLzvnMagic);
    appendMagic(out, static_cast<std::uint32_t>(input.size()));
    appendMagic(out, 0);
    encodeLzvnPayload(input, out);
    store32(out.data() + 8, static_cast<std::uint32_t>(out.size() - kLzvnHeaderSize));
    appendMagic(out, kEndOfStreamMagic);
  } else if (input.size() >= kLzvnThreshold) {
    out.reserve(input.size() / 2 + 64);
    appendLzfseBlocks(input, out);
  }
  // Data that does not compress is stored as it is.
  if (out.empty() || out.size() >= storedSize) {
    out.clear();
    appendStored(input, out);
    appendMagic(out, kEndOfStreamMagic);
  }
  return out;
}

}  // namespace nimbrel
