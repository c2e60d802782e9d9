/*
 * Turns LZVN payloads into raw bytes and back. Decoding looks each opcode up in a 256-entry table,
 * takes a literal count, a match length and a distance from its bit fields, then copies the
 * literals and after them the match. Encoding walks the input greedily, finds repeats through a
 * hash table of earlier positions and hands them to a writer that picks the opcodes. Both
 * directions carry the last distance from one opcode to the next and must agree on it, because
 * several opcodes leave it out.
 */
#include "core/lzfse/lzvn_block.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nimbrel::lzfse {

namespace {

// What an opcode byte means. Lengths and distances sit in fixed bit fields of the opcode and
// of the one or two bytes after it.
enum class Op : std::uint8_t {
  SmallDistance,     // LLMMMDDD dddddddd          distance < 1536
  MediumDistance,    // 101LLMMM mmDDDDDD DDDDDDDD distance < 16384, match up to 34
  LargeDistance,     // LLMMM111 then 16-bit distance
  PreviousDistance,  // LLMMM110                   reuses the last distance
  SmallLiteral,      // 1110LLLL
  LargeLiteral,      // 11100000 then length - 16
  SmallMatch,        // 1111MMMM                   reuses the last distance
  LargeMatch,        // 11110000 then length - 16
  EndOfStream,       // 00000110 then seven bytes
  Nop,
  Undefined
};

// The high-nibble tests have to come before the low-bit tests: 0xE6 ends in 110 like a
// previous-distance opcode, yet it is a run of six literals.
constexpr std::array<Op, 256> makeOpTable() {
  std::array<Op, 256> t{};
  for (int op = 0; op < 256; ++op) {
    Op kind;
    if (op >= 0xF0) {
      kind = op == 0xF0 ? Op::LargeMatch : Op::SmallMatch;
    } else if (op >= 0xE0) {
      kind = op == 0xE0 ? Op::LargeLiteral : Op::SmallLiteral;
    } else if (op >= 0xA0 && op < 0xC0) {
      kind = Op::MediumDistance;
    } else if ((op >= 0x70 && op < 0x80) || (op >= 0xD0 && op < 0xE0)) {
      kind = Op::Undefined;
    } else if ((op & 7) == 7) {
      kind = Op::LargeDistance;
    } else if ((op & 7) == 6) {
      // Without literals this pattern is not a match, so a reused distance with no literals has to
      // be coded as 0xF0 to 0xFF instead.
      if (op >= 0x40) {
        kind = Op::PreviousDistance;
      } else if (op == 0x06) {
        kind = Op::EndOfStream;
      } else if (op == 0x0E || op == 0x16) {
        kind = Op::Nop;
      } else {
        kind = Op::Undefined;
      }
    } else {
      kind = Op::SmallDistance;
    }
    t[static_cast<std::size_t>(op)] = kind;
  }
  return t;
}

constexpr std::array<Op, 256> kOps = makeOpTable();

constexpr std::uint8_t kEndOfStreamOp = 0x06;
constexpr std::size_t kEndOfStreamSize = 8;

std::uint16_t load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool decodeLzvnPayload(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out,
                       std::size_t start, std::size_t rawBytes) {
  const std::uint8_t* src = payload.data();
  const std::size_t srcLen = payload.size();
  // Stays valid only while `out` is not resized, so nothing in the loop may grow the vector.
  std::uint8_t* base = out.data();
  std::size_t s = 0;
  std::size_t dst = start;
  const std::size_t end = start + rawBytes;
  std::size_t distance = 0;  // no previous distance at the start of a block

  while (true) {
    if (s >= srcLen) return false;
    const std::uint8_t op = src[s];
    std::size_t literal = 0;
    std::size_t match = 0;
    std::size_t opLen = 1;
    switch (kOps[op]) {
      case Op::SmallDistance:
        opLen = 2;
        if (srcLen - s < opLen) return false;
        // 0x48 0x05 gives one literal, a match of 1 + 3 = 4 and distance 5.
        literal = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = (std::size_t{op & 7u} << 8) | src[s + 1];
        break;
      case Op::MediumDistance: {
        opLen = 3;
        if (srcLen - s < opLen) return false;
        // The match length is split between both parts: 0xA9 0x42 0x1F has w = 0x1F42, so one
        // literal, a match of (4 | 2) + 3 = 9 and distance 8002 >> 2 = 2000.
        const std::uint16_t w = load16(src + s + 1);
        literal = (op >> 3) & 3;
        match = (((op & 7u) << 2) | (w & 3u)) + 3;
        distance = w >> 2;
        break;
      }
      case Op::LargeDistance:
        opLen = 3;
        if (srcLen - s < opLen) return false;
        literal = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = load16(src + s + 1);
        break;
      case Op::PreviousDistance:
        literal = op >> 6;
        match = ((op >> 3) & 7) + 3;
        break;
      case Op::SmallLiteral:
        literal = op & 15u;
        break;
      case Op::LargeLiteral:
        opLen = 2;
        if (srcLen - s < opLen) return false;
        literal = src[s + 1] + 16u;
        break;
      case Op::SmallMatch:
        match = op & 15u;
        break;
      case Op::LargeMatch:
        opLen = 2;
        if (srcLen - s < opLen) return false;
        match = src[s + 1] + 16u;
        break;
      case Op::EndOfStream:
        // The seven bytes after the opcode must be present, but their values are not checked.
        if (srcLen - s < kEndOfStreamSize) return false;
        // The block is only complete when its payload and its output are both used up.
        return s + kEndOfStreamSize == srcLen && dst == end;
      case Op::Nop:
        break;
      case Op::Undefined:
        return false;
    }
    // The cases above made sure opLen bytes remain, so s never passes srcLen and the subtraction
    // below cannot wrap.
    s += opLen;
    if (literal > 0) {
      if (srcLen - s < literal || end - dst < literal) return false;
      std::memcpy(base + dst, src + s, literal);
      s += literal;
      dst += literal;
    }
    if (match > 0) {
      // Distance is zero when a match-only opcode comes before any distance was set; one above dst
      // would read in front of out[0].
      if (distance == 0 || distance > dst || end - dst < match) return false;
      const std::uint8_t* from = base + dst - distance;
      std::uint8_t* to = base + dst;
      if (distance >= match) {
        std::memcpy(to, from, match);
      } else {
        // The source runs into bytes this loop is still writing, so the copy must go forward byte
        // by byte: distance 1 with match 5 repeats the last byte five times.
        for (std::size_t i = 0; i < match; ++i) to[i] = from[i];
      }
      dst += match;
    }
  }
}

namespace {

constexpr int kHashBits = 12;
// The most that the 16-bit field of a large-distance opcode can hold.
constexpr std::size_t kMaxDistance = 65535;
// Matches hash4, which reads four bytes, and keeps `first - 3` in the writer from wrapping.
constexpr std::size_t kMinMatch = 4;

// Longest match per opcode when the opcode also carries `literal` (0..3) literal bytes.
constexpr std::array<std::size_t, 4> kShortOpMaxMatch = {10, 8, 6, 4};

std::uint32_t hash4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// The two ranges may overlap; `a` lies before `b`, so a limit that keeps `b` inside the input
// covers both.
std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

class LzvnWriter {
 public:
  explicit LzvnWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void literals(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      // A length byte reaches 255 + 16 = 271, so 300 literals become runs of 271 and 29.
      const std::size_t chunk = std::min<std::size_t>(n, 271);
      if (chunk < 16) {
        out_.push_back(static_cast<std::uint8_t>(0xE0 | chunk));
      } else {
        out_.push_back(0xE0);
        out_.push_back(static_cast<std::uint8_t>(chunk - 16));
      }
      out_.insert(out_.end(), p, p + chunk);
      p += chunk;
      n -= chunk;
    }
  }

  // Emits `literal` bytes at `lit` followed by a match of `match` bytes at `distance`.
  void match(const std::uint8_t* lit, std::size_t literal, std::size_t match, std::size_t distance) {
    // Match opcodes have two bits for the literal count, so four or more go out as a run of their
    // own. Such runs leave the decoder's distance alone, so previous_ still holds.
    if (literal > 3) {
      literals(lit, literal);
      lit += literal;
      literal = 0;
    }
    const auto l = static_cast<unsigned>(literal);
    std::size_t first = 0;
    if (distance == previous_ && literal == 0) {
      first = 0;  // the whole length goes into match-only opcodes below
    } else if (distance == previous_) {
      first = std::min(match, kShortOpMaxMatch[l]);
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 6));
    } else if (distance < 0x600) {
      // Below 0x600 the high distance bits are at most 5, which leaves 6 and 7 to mark previous
      // and 16-bit distances. The length cap keeps the opcode out of ranges with another meaning:
      // two literals and a match of 7 would give 0x80 | 0x20 = 0xA0, a medium-distance opcode.
      first = std::min(match, kShortOpMaxMatch[l]);
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | (distance >> 8)));
      out_.push_back(static_cast<std::uint8_t>(distance & 0xFF));
    } else if (distance < 0x4000) {
      first = std::min<std::size_t>(match, 34);
      const std::size_t m = first - 3;
      out_.push_back(static_cast<std::uint8_t>(0xA0 | (l << 3) | (m >> 2)));
      const std::size_t w = (m & 3) | (distance << 2);
      out_.push_back(static_cast<std::uint8_t>(w & 0xFF));
      out_.push_back(static_cast<std::uint8_t>(w >> 8));
    } else {
      first = std::min(match, kShortOpMaxMatch[l]);
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 7));
      out_.push_back(static_cast<std::uint8_t>(distance & 0xFF));
      out_.push_back(static_cast<std::uint8_t>(distance >> 8));
    }
    out_.insert(out_.end(), lit, lit + literal);
    previous_ = distance;
    // What did not fit follows in opcodes that reuse the distance just set: a match of 300 at a
    // new distance of 100 without literals is split into 10, 271 and 19.
    std::size_t rest = match - first;
    while (rest > 0) {
      const std::size_t chunk = std::min<std::size_t>(rest, 271);
      if (chunk < 16) {
        out_.push_back(static_cast<std::uint8_t>(0xF0 | chunk));
      } else {
        out_.push_back(0xF0);
        out_.push_back(static_cast<std::uint8_t>(chunk - 16));
      }
      rest -= chunk;
    }
  }

  void end() {
    out_.push_back(kEndOfStreamOp);
    out_.insert(out_.end(), kEndOfStreamSize - 1, 0);
  }

 private:
  std::vector<std::uint8_t>& out_;
  // Zero until the first match, like the decoder's distance. Real distances are at least 1, so the
  // first match spells its distance out.
  std::size_t previous_ = 0;
};

}  // namespace

// Input shorter than four bytes skips the search and becomes literals plus the end marker; empty
// input yields the eight marker bytes alone.
void encodeLzvnPayload(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  const std::uint8_t* src = input.data();
  const std::size_t n = input.size();
  LzvnWriter writer(out);
  std::vector<std::int64_t> table(std::size_t{1} << kHashBits, -1);
  std::size_t literalStart = 0;
  std::size_t lastDistance = 0;
  std::size_t i = 0;
  while (n >= kMinMatch && i + kMinMatch <= n) {
    const std::size_t limit = n - i;
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    // The previous distance costs the fewest opcode bytes, so try it first.
    if (lastDistance > 0 && lastDistance <= i) {
      bestLength = matchLength(src + i - lastDistance, src + i, limit);
      bestDistance = lastDistance;
    }
    const std::uint32_t h = hash4(src + i);
    // Read before the slot is overwritten, otherwise the candidate would be i itself at distance
    // 0.
    const std::int64_t candidate = table[h];
    table[h] = static_cast<std::int64_t>(i);
    if (candidate >= 0 && i - static_cast<std::size_t>(candidate) <= kMaxDistance) {
      const std::size_t length = matchLength(src + candidate, src + i, limit);
      // A new distance takes extra opcode bytes, so it must win by at least two: against a repeat
      // of 8, a candidate of 9 loses and one of 10 wins.
      if (length > bestLength + 1) {
        bestLength = length;
        bestDistance = i - static_cast<std::size_t>(candidate);
      }
    }
    if (bestLength < kMinMatch) {
      ++i;
      continue;
    }
    writer.match(src + literalStart, i - literalStart, bestLength, bestDistance);
    lastDistance = bestDistance;
    const std::size_t matchEnd = i + bestLength;
    // Positions inside the match are indexed too, so later data can match from its middle; the
    // second condition keeps hash4 within the input.
    for (std::size_t p = i + 1; p < matchEnd && p + kMinMatch <= n; ++p)
      table[hash4(src + p)] = static_cast<std::int64_t>(p);
    i = matchEnd;
    literalStart = i;
  }
  writer.literals(src + literalStart, n - literalStart);
  writer.end();
}

}  // namespace nimbrel::lzfse
