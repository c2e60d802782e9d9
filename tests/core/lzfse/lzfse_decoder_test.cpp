// Decoder behaviour beyond the test vectors: every LZVN opcode, the v1 header layout,
// streams of mixed blocks, and malformed input of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/lzfse/lzfse.h"
#include "lzfse_test_util.h"

namespace nimbrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host order: 1000 is 0x3E8 and becomes E8 03 00 00.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Wraps an LZVN payload as one block: magic, output size, payload size, payload, then the end
// marker. The output size comes from the caller rather than the payload, so a test can announce a
// wrong one.
Bytes lzvnStream(const Bytes& payload, std::uint32_t raw) {
  Bytes s = {'b', 'v', 'x', 'n'};
  put32(s, raw);
  put32(s, static_cast<std::uint32_t>(payload.size()));
  s.insert(s.end(), payload.begin(), payload.end());
  s.insert(s.end(), {'b', 'v', 'x', '$'});
  return s;
}

// Output built from what each opcode means, independently of how it is coded.
struct Expected {
  std::string text;
  void literal(const std::string& s) { text += s; }
  // Copies one byte at a time because a match may overlap its own output. With distance 10 and
  // length 16, the last six bytes come from bytes this same call appended. The distance must lie
  // between 1 and the current text size.
  void copy(std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) text.push_back(text[text.size() - distance]);
  }
};

TEST(LzfseDecoder, DecodesEveryLzvnOpcode) {
  const Bytes payload = {0xE3, 'a',  'b',  'c',  // small literal run
                         0x00, 0x03,             // small distance: M=3 D=3
                         0x0E,                   // nop
                         0xE0, 0x00, '0',  '1', '2', '3', '4', '5', '6',
                         '7',  '8',  '9',  'A', 'B', 'C', 'D', 'E', 'F',  // large literal
                         0xA8, 0x2A, 0x00, 'x',                           // medium: L=1 M=5 D=10
                         0x46, 'y',                                       // previous distance: L=1 M=3
                         0xF2,                                            // small match: M=2
                         0x16,                                            // nop
                         0xF0, 0x00,                                      // large match: M=16
                         0x0F, 0x14, 0x00,                                // large distance: M=4 D=20
                         0x06, 0,    0,    0,   0,   0,   0,   0};        // end of stream
  // The medium opcode sets distance 10, and the next three matches carry none of their own, so all
  // of them reuse 10 until the large-distance opcode sets 20. The nops must leave that distance
  // alone.
  Expected e;
  e.literal("abc");
  e.copy(3, 3);
  e.literal("0123456789ABCDEF");
  e.literal("x");
  e.copy(10, 5);
  e.literal("y");
  e.copy(10, 3);
  e.copy(10, 2);
  e.copy(10, 16);
  e.copy(20, 4);
  // The steps above add up to 54 bytes, and the header announces exactly that, since a block that
  // makes more or less than its announced size is refused.
  const auto out = lzfseDecode(lzvnStream(payload, static_cast<std::uint32_t>(e.text.size())), 1000);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), e.text);
}

TEST(LzfseDecoder, RejectsMalformedLzvnPayloads) {
  const Bytes eos = {0x06, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes payload;
    std::uint32_t raw;
  };
  // In the rows not about output size, the announced size is what the opcodes would yield if
  // accepted, so the named fault is what gets refused. For instance, one literal plus a match of 3
  // announces 4. The last row asks for five literals with two left in the payload; the end marker
  // follows in the stream, so a decoder bounded by the stream and not the payload would read into
  // it.
  const std::vector<Case> cases = {
      {"undefined opcode 0x1E", {0xE1, 'a', 0x1E}, 1},
      {"undefined opcode 0x70", {0xE1, 'a', 0x70, 0x00}, 1},
      {"undefined opcode 0xD0", {0xE1, 'a', 0xD0, 0x00}, 1},
      {"distance before the start", {0xE1, 'a', 0x00, 0x05}, 4},
      {"match without any distance", {0xE1, 'a', 0xF3}, 4},
      {"no end-of-stream opcode", {0xE2, 'a', 'b'}, 2},
      {"short end-of-stream opcode", {0xE1, 'a', 0x06, 0, 0}, 1},
      {"more output than announced", {0xE3, 'a', 'b', 'c', 0x06, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"less output than announced", {0xE1, 'a', 0x06, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"literal past the payload", {0xE5, 'a', 'b'}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LzfseError error{};
    EXPECT_FALSE(lzfseDecode(lzvnStream(c.payload, c.raw), 1000, &error).has_value());
    EXPECT_EQ(error, LzfseError::Corrupt);
  }
  // The well-formed version of the last case, for contrast.
  Bytes ok = {0xE2, 'a', 'b'};
  ok.insert(ok.end(), eos.begin(), eos.end());
  EXPECT_TRUE(lzfseDecode(lzvnStream(ok, 2), 1000).has_value());
}

// Rewrites a bvx2 block with the v1 layout: the same payload behind plain 32/16-bit fields.
Bytes toV1(const Bytes& stream) {
  // The input must begin with a bvx2 block, whose packed header is unpacked here and written out
  // again as plain fields.
  const auto blocks = test::blocks(stream);
  EXPECT_EQ(blocks.front().kind, "bvx2");
  const std::uint8_t* p = stream.data();
  // The three packed 64-bit words sit at bytes 8, 16 and 24. They are copied in host order, so
  // this helper assumes a little-endian machine.
  std::uint64_t w0, w1, w2;
  std::memcpy(&w0, p + 8, 8);
  std::memcpy(&w1, p + 16, 8);
  std::memcpy(&w2, p + 24, 8);
  const auto f = [](std::uint64_t w, int at, int bits) {
    return static_cast<std::uint32_t>((w >> at) & ((std::uint64_t{1} << bits) - 1));
  };
  // The low half of the third word is the full header size, counting the frequency table that
  // starts at byte 32. It marks both where that table stops and where the payload begins.
  const std::uint32_t headerSize = f(w2, 0, 32);
  std::vector<std::uint16_t> freq;
  std::uint32_t accum = 0;
  int count = 0;
  std::size_t at = 32;
  for (int i = 0; i < 360; ++i) {
    // Tops up the bit buffer while a whole byte still fits in 32 bits. That leaves at least 25
    // bits as long as header bytes remain, enough for the longest code of 14.
    while (at < headerSize && count <= 24) {
      accum |= std::uint32_t{p[at++]} << count;
      count += 8;
    }
    int bits;
    std::uint16_t v;
    // The low bits say how long the code is, and the ranges join without gaps: 0-1, 2-3, 4-7, 8-23
    // and 24-1047. For example, low bits 01011 end in 011, so the code takes 5 bits and its value
    // is 4 + 1 = 5.
    if (!(accum & 1)) {
      bits = 2, v = (accum >> 1) & 1;
    } else if (!(accum & 2)) {
      bits = 3, v = 2 + ((accum >> 2) & 1);
    } else if (!(accum & 4)) {
      bits = 5, v = 4 + ((accum >> 3) & 3);
    } else if (!(accum & 8)) {
      bits = 8, v = 8 + ((accum >> 4) & 15);
    } else {
      bits = 14, v = 24 + ((accum >> 4) & 1023);
    }
    freq.push_back(v);
    accum >>= bits;
    count -= bits;
  }
  // The frequencies start at byte 50 and take 720 bytes, ending at 770. The last two bytes stay
  // zero.
  Bytes out(772, 0);
  auto w32 = [&](std::size_t off, std::uint32_t v) { std::memcpy(out.data() + off, &v, 4); };
  auto w16 = [&](std::size_t off, std::uint32_t v) {
    const auto s = static_cast<std::uint16_t>(v);
    std::memcpy(out.data() + off, &s, 2);
  };
  std::memcpy(out.data(), "bvx1", 4);
  std::memcpy(out.data() + 4, p + 4, 4);
  // The total payload size is the sum of the two part sizes, which are also written separately at
  // 20 and 24.
  w32(8, f(w0, 20, 20) + f(w1, 40, 20));
  w32(12, f(w0, 0, 20));
  w32(16, f(w0, 40, 20));
  w32(20, f(w0, 20, 20));
  w32(24, f(w1, 40, 20));
  // The packed header stores this bit count plus 7 in three bits, giving -7 to 0 once undone. A
  // stored 5 becomes -2, written as a 32-bit two's complement value.
  w32(28, static_cast<std::uint32_t>(static_cast<std::int32_t>(f(w0, 60, 3)) - 7));
  for (int i = 0; i < 4; ++i) w16(32 + 2 * i, f(w1, 10 * i, 10));
  w32(40, static_cast<std::uint32_t>(static_cast<std::int32_t>(f(w1, 60, 3)) - 7));
  w16(44, f(w2, 32, 10));
  w16(46, f(w2, 42, 10));
  w16(48, f(w2, 52, 10));
  for (int i = 0; i < 360; ++i) w16(50 + 2 * i, freq[i]);
  // Everything after the old header is copied unchanged, including the end marker and any later
  // blocks.
  out.insert(out.end(), stream.begin() + headerSize, stream.end());
  return out;
}

TEST(LzfseDecoder, DecodesTheV1HeaderLayout) {
  const Bytes input = test::vectorInput("replay_medium");
  const Bytes v1 = toV1(lzfseEncode(input));
  ASSERT_EQ(std::string(v1.begin(), v1.begin() + 4), "bvx1");
  const auto out = lzfseDecode(v1, input.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == input);
}

// Drops the four-byte end marker so that another block can follow. The input must be a complete
// stream.
Bytes withoutEnd(const Bytes& s) {
  return Bytes(s.begin(), s.end() - 4);
}

// Stored, LZVN, FSE and v1 blocks back to back, then two bytes after the end marker; later
// blocks may not reach into earlier ones here, but a decoder must carry its position across
// them.
struct MixedStream {
  Bytes stream;
  Bytes expected;
  std::size_t size = 0;  // up to and including the end marker
};

MixedStream mixedBlocks() {
  MixedStream m;
  for (const char* name : {"one_byte", "replay_small", "replay_medium", "tiny_text", "text_repeat"}) {
    const Bytes part = withoutEnd(test::vectorStream(name));
    m.stream.insert(m.stream.end(), part.begin(), part.end());
    const Bytes bin = test::vectorInput(name);
    m.expected.insert(m.expected.end(), bin.begin(), bin.end());
  }
  const Bytes medium = test::vectorInput("replay_medium");
  const Bytes v1 = withoutEnd(toV1(lzfseEncode(medium)));
  m.stream.insert(m.stream.end(), v1.begin(), v1.end());
  m.expected.insert(m.expected.end(), medium.begin(), medium.end());
  m.stream.insert(m.stream.end(), {'b', 'v', 'x', '$'});
  // Taken after the end marker but before the two stray bytes, because the streaming test compares
  // it with the exact number of bytes read.
  m.size = m.stream.size();
  m.stream.insert(m.stream.end(), {'x', 'y'});  // bytes after the end are ignored
  return m;
}

TEST(LzfseDecoder, DecodesStreamsOfMixedBlocks) {
  const MixedStream m = mixedBlocks();
  const auto out = lzfseDecode(m.stream, m.expected.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == m.expected);
}

// A reader over `bytes` that hands out at most `piece` bytes per call and counts what it gave.
struct PieceReader {
  // Held by reference, so the bytes must outlive this object. The returned reader captures this,
  // so the object must stay in place while the reader is in use.
  const Bytes& bytes;
  std::size_t piece;
  std::size_t taken = 0;
  LzfseReader reader() {
    return [this](std::span<std::uint8_t> into) {
      // Never more than the caller asked for, the piece limit or what is left. At the end of the
      // input this is 0, which is how the reader signals that nothing more will come.
      const std::size_t n = std::min({into.size(), piece, bytes.size() - taken});
      std::memcpy(into.data(), bytes.data() + taken, n);
      taken += n;
      return n;
    };
  }
};

TEST(LzfseDecoder, StreamingDecodeReadsOnlyWhatEachBlockNeeds) {
  // Every block kind, fed in awkward pieces: the same output, and not a byte past the end.
  const MixedStream m = mixedBlocks();
  // Pieces of 1 and 7 bytes split even the 8-byte stored header across calls. With the whole
  // stream as the piece size, only the decoder's own requests limit the reading, so a decoder that
  // reads ahead would take the stray bytes too.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, m.stream.size()}) {
    SCOPED_TRACE(piece);
    PieceReader in{m.stream, piece};
    const auto out = lzfseDecodeFrom(in.reader(), m.expected.size());
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(*out == m.expected);
    EXPECT_EQ(in.taken, m.size);
  }

  // Headers are judged before their payload is read: each of these is refused having read no
  // more than its header, though a megabyte of input follows.
  const auto withTail = [](Bytes head) {
    head.resize(head.size() + (1 << 20), 'x');
    return head;
  };
  Bytes v1 = toV1(lzfseEncode(test::vectorInput("replay_medium")));
  // Keeps the header alone; the filler added later stands where the payload would be.
  v1.resize(772);
  const Bytes hugeV1Payload = [&] {
    Bytes b = v1;
    // Byte 23 is the top byte of the little-endian field at offset 20.
    b[23] = 0x7F;  // a literal payload of two gigabytes
    return b;
  }();
  const struct {
    const char* what;
    Bytes stream;
    std::size_t cap;
    LzfseError error;
    // How far the decoder may read before refusing: the 4-byte magic, 8 bytes for a stored header,
    // 12 for LZVN and 772 for v1. In the truncated row it is the whole 10-byte input.
    std::size_t readAtMost;
  } cases[] = {
      {"not a stream", withTail({'{', '"', 'a', '"'}), 1 << 20, LzfseError::UnknownBlock, 4},
      {"stored block beyond the cap", withTail({'b', 'v', 'x', '-', 0xFF, 0xFF, 0xFF, 0xFF}),
       std::size_t{1} << 30, LzfseError::OutputTooLarge, 8},
      {"lzvn payload far beyond its output",
       withTail({'b', 'v', 'x', 'n', 0xE8, 0x03, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}), std::size_t{1} << 30,
       LzfseError::Corrupt, 12},
      {"v1 payload far beyond its symbols", withTail(hugeV1Payload), std::size_t{1} << 30,
       LzfseError::Corrupt, 772},
      {"truncated stored block",
       {'b', 'v', 'x', '-', 0, 0, 0x10, 0, 'a', 'b'},
       std::size_t{1} << 30,
       LzfseError::Truncated,
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PieceReader in{c.stream, 4096};
    LzfseError error{};
    EXPECT_FALSE(lzfseDecodeFrom(in.reader(), c.cap, &error).has_value());
    EXPECT_EQ(error, c.error) << describe(error);
    EXPECT_LE(in.taken, c.readAtMost);
    // The whole-input decoder gives the same verdict.
    EXPECT_FALSE(lzfseDecode(c.stream, c.cap).has_value());
  }
}

TEST(LzfseDecoder, ReportsTruncationAtEveryCut) {
  const Bytes part1 = withoutEnd(test::vectorStream("replay_small"));
  const Bytes part2 = test::vectorStream("replay_medium");
  Bytes stream = part1;
  stream.insert(stream.end(), part2.begin(), part2.end());
  // Cut 0 is the empty input and the last cut loses one byte of the end marker, so even a stream
  // whose data is complete is refused without its full marker. Either error is accepted, as it
  // depends on where the cut falls.
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    LzfseError error{};
    const Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_FALSE(lzfseDecode(prefix, 1 << 20, &error).has_value()) << cut;
    EXPECT_TRUE(error == LzfseError::Truncated || error == LzfseError::Corrupt) << cut;
  }
}

TEST(LzfseDecoder, SurvivesEverySingleByteCorruption) {
  const Bytes original = test::vectorStream("replay_medium");
  std::mt19937 rng(7);
  for (std::size_t at = 0; at < original.size(); ++at) {
    Bytes s = original;
    // The XOR value runs from 1 to 255 and is never 0, so the byte really changes. The fixed seed
    // makes a failure repeatable.
    s[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    const auto out = lzfseDecode(s, 30000);
    // A changed byte can still leave a decodable stream, so success is allowed. What must hold is
    // that the output stays within the cap.
    if (out) {
      EXPECT_LE(out->size(), 30000u);
    }
  }
}

TEST(LzfseDecoder, ChecksHeaderLengthsBeforeTrustingThem) {
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t cap;
    LzfseError error;
  };
  Bytes hugeStored = {'b', 'v', 'x', '-', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  Bytes bigLzvn = {'b', 'v', 'x', 'n', 0xE8, 0x03, 0, 0, 9, 0, 0, 0, 0xE1, 'a', 0x06, 0, 0, 0, 0, 0, 0, 0};
  Bytes lyingLzvn = bigLzvn;
  // Sets the third byte of the announced size, turning 0x3E8 into 0x1003E8.
  lyingLzvn[6] = 0x10;  // a megabyte from nine payload bytes
  Bytes shortV2 = {'b', 'v', 'x', '2', 0, 1, 0, 0};
  const Bytes mediumV2 = lzfseEncode(test::vectorInput("replay_medium"));  // 23,296 bytes
  Bytes lyingV2 = mediumV2;
  // Announces 0x00FFFFFF bytes, about 16.7 million. The cap for this row is far higher, so the
  // refusal has to come from comparing the size with the triples.
  lyingV2[4] = 0xFF, lyingV2[5] = 0xFF, lyingV2[6] = 0xFF,
  lyingV2[7] = 0x00;  // more than its triples can make
  Bytes badHeaderSize = lzfseEncode(test::vectorInput("replay_medium"));
  // Overwrites the header size with 8, below the 32 bytes that the fixed part takes.
  badHeaderSize[24] = 8, badHeaderSize[25] = 0, badHeaderSize[26] = 0, badHeaderSize[27] = 0;
  // Some rows break more than one limit, so the order of checks shows. The stored count of
  // 0xFFFFFFFF exceeds both its input and the 1 GiB cap, and is reported as Truncated here, while
  // the streaming decoder, which cannot know the input length, reports OutputTooLarge.
  const std::vector<Case> cases = {
      {"empty input", {}, 100, LzfseError::Truncated},
      {"not a stream", {'{', '"', 'a', '"', ':', '1', '}'}, 100, LzfseError::UnknownBlock},
      {"missing end marker", {'b', 'v', 'x', '-', 1, 0, 0, 0, 'a'}, 100, LzfseError::Truncated},
      {"stored count beyond the input", hugeStored, 1u << 30, LzfseError::Truncated},
      {"lzvn count beyond the cap", bigLzvn, 100, LzfseError::OutputTooLarge},
      {"lzvn count beyond what its payload can make", lyingLzvn, 1u << 30, LzfseError::Corrupt},
      {"short v2 header", shortV2, 100, LzfseError::Truncated},
      {"v2 raw count beyond the cap", mediumV2, 20000, LzfseError::OutputTooLarge},
      {"v2 raw count beyond what its triples can make", lyingV2, std::size_t{1} << 40, LzfseError::Corrupt},
      {"v2 header smaller than its fixed part", badHeaderSize, 1u << 20, LzfseError::Corrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LzfseError error{};
    EXPECT_FALSE(lzfseDecode(c.stream, c.cap, &error).has_value());
    EXPECT_EQ(error, c.error) << describe(error);
  }
}

// The data is exactly 1 MiB, so a cap one byte lower must refuse it and an equal cap must accept
// it.
TEST(LzfseDecoder, OutputCapIsExact) {
  const Bytes zeros = test::vectorStream("zeros_1m");
  LzfseError error{};
  EXPECT_FALSE(lzfseDecode(zeros, (1u << 20) - 1, &error).has_value());
  EXPECT_EQ(error, LzfseError::OutputTooLarge);
  const auto out = lzfseDecode(zeros, 1u << 20);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->size(), 1u << 20);
}

}  // namespace
}  // namespace nimbrel
