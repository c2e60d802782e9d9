/*
 * Builds small WAV files in memory and checks what the header reader reports about them: format,
 * data offset and length, or one exact error sentence. A builder struct writes well-formed files
 * by default, and each test changes a few fields or cuts the bytes to reach one case. The last
 * test goes through the reader callback to show that a huge file is judged from its headers.
 */
#include "core/voice/wav_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {
namespace {

// Low byte first, as RIFF stores numbers: 0xFFFE is written as FE FF.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

// The defaults describe a tenth of a second of 16-bit mono: 3200 bytes at 32000 bytes per second.
struct Wav {
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  std::uint32_t dataBytes = 3200;
  // Kept apart from dataBytes so that a file can promise more samples than it holds.
  std::uint32_t declaredBytes = 3200;
  bool listChunkFirst = false;
  bool extensible = false;
  std::uint16_t subFormat = 1;

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    if (listChunkFirst) {
      tag(b, "LIST");
      // The size counts the five content bytes but not the pad, so the whole chunk takes 8 + 5 + 1
      // = 14 bytes.
      put32(b, 5);  // odd: one pad byte follows
      b.insert(b.end(), {'I', 'N', 'F', 'O', 'x', 0});
    }
    tag(b, "fmt ");
    // The extensible form adds 24 bytes to the basic 16: a 2-byte size, 2 bytes of valid bits, a
    // 4-byte channel mask and a 16-byte sub-format.
    put32(b, extensible ? 40 : 16);
    // In the extensible form formatTag is not written; the encoding comes from subFormat.
    put16(b, extensible ? 0xFFFE : formatTag);
    put16(b, channels);
    put32(b, rate);
    // Dividing last keeps the result exact: 22050 * 2 * 8 / 8 = 44100 bytes per second.
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<std::uint16_t>(channels * bits / 8));
    put16(b, bits);
    if (extensible) {
      put16(b, 22);
      put16(b, bits);
      put32(b, 0);
      put16(b, subFormat);
      // Fills the sub-format up to 16 bytes; its first two carry the encoding.
      b.insert(b.end(), 14, 0);
    }
    tag(b, "data");
    put32(b, declaredBytes);
    b.insert(b.end(), dataBytes, 0);
    // RIFF leaves its own tag and size field out of the count: the default file of 3244 bytes
    // stores 3236.
    const auto riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = (riff >> (8 * i)) & 0xFF;
    return b;
  }
};

TEST(WavHeader, ReadsIntegerPcmOfEightAndSixteenBits) {
  for (auto [bits, channels, rate, list] :
       {std::tuple{16, 1, 16000, false}, std::tuple{8, 2, 22050, true}, std::tuple{16, 2, 44100, true}}) {
    Wav wav;
    wav.bits = static_cast<std::uint16_t>(bits);
    wav.channels = static_cast<std::uint16_t>(channels);
    wav.rate = static_cast<std::uint32_t>(rate);
    wav.listChunkFirst = list;
    const auto check = checkWavHeader(wav.bytes());
    ASSERT_TRUE(check.format) << check.error;
    EXPECT_EQ(check.format->bitsPerSample, bits);
    EXPECT_EQ(check.format->channels, channels);
    EXPECT_EQ(check.format->sampleRate, static_cast<std::uint32_t>(rate));
    EXPECT_EQ(check.format->dataBytes, 3200u);
    // RIFF header, optional LIST chunk, format chunk and data chunk header add up to 58 or 44.
    EXPECT_EQ(check.format->dataOffset, list ? 12u + 14 + 24 + 8 : 12u + 24 + 8);
  }
  Wav extensible;
  extensible.extensible = true;
  EXPECT_TRUE(checkWavHeader(extensible.bytes()).format);
  Wav oneSecond;
  // 16000 samples of 2 bytes make 32000 bytes, one second.
  oneSecond.dataBytes = oneSecond.declaredBytes = 32000;
  EXPECT_DOUBLE_EQ(checkWavHeader(oneSecond.bytes()).format->durationSeconds(), 1.0);
}

TEST(WavHeader, RefusesWhatCannotBeHeardWithAClearSentence) {
  const auto error = [](const std::vector<std::uint8_t>& bytes) { return checkWavHeader(bytes).error; };
  Wav flt;
  flt.formatTag = 3;
  flt.bits = 32;
  Wav pcm24;
  pcm24.bits = 24;
  Wav extFloat;
  extFloat.extensible = true;
  extFloat.subFormat = 3;
  extFloat.bits = 32;
  Wav mulaw;
  mulaw.formatTag = 7;
  mulaw.bits = 8;
  Wav truncated;
  // declaredBytes stays at 3200, so the chunk promises more than follows.
  truncated.dataBytes = 100;
  Wav noChannels;
  noChannels.channels = 0;
  Wav slow;
  slow.rate = 100;
  const std::string text = "hello, this is not audio";
  const std::vector<std::uint8_t> notWav(text.begin(), text.end());
  // Takes the bytes by value, so shortening them leaves the caller's file whole.
  const auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
  };

  EXPECT_EQ(
      error(flt.bytes()),
      "unsupported WAV encoding: 32-bit floating-point samples; only 8- or 16-bit integer PCM can be read");
  EXPECT_EQ(error(extFloat.bytes()), error(flt.bytes()));
  EXPECT_EQ(error(pcm24.bytes()),
            "unsupported WAV encoding: 24-bit PCM; only 8- or 16-bit integer PCM can be read");
  EXPECT_EQ(error(mulaw.bytes()),
            "unsupported WAV encoding: mu-law; only 8- or 16-bit integer PCM can be read");
  EXPECT_EQ(error(truncated.bytes()),
            "truncated WAV file: the data chunk declares 3200 bytes but only 100 follow");
  EXPECT_EQ(error(notWav), "not a WAV file: it does not begin with a RIFF header");
  // No bytes at all counts as "not a WAV file", not as a truncated one.
  EXPECT_EQ(error({}), "not a WAV file: it does not begin with a RIFF header");
  // The cuts follow the layout: the RIFF header ends at 12, the format chunk at 36 and the data
  // chunk's header at 44. A cut at 40 leaves the "data" tag without its size, which counts as
  // having no data chunk.
  EXPECT_EQ(error(cut(Wav{}.bytes(), 8)), "truncated WAV file: it ends inside the RIFF header");
  EXPECT_EQ(error(cut(Wav{}.bytes(), 30)), "truncated WAV file: it ends inside the format chunk");
  EXPECT_EQ(error(cut(Wav{}.bytes(), 40)), "truncated WAV file: it ends before its data chunk");
  EXPECT_EQ(error(noChannels.bytes()), "unsupported WAV file: 0 channels (1 to 8 can be read)");
  EXPECT_EQ(error(slow.bytes()), "unsupported WAV file: sample rate 100 Hz (4000 to 192000 Hz can be read)");
}

// A reader that counts what it is asked for: the check reads headers only, never the samples.
TEST(WavHeader, ReadsOnlyHeadersOfALargeFile) {
  Wav wav;
  const auto head = wav.bytes();
  // The size needs 64-bit arithmetic only in the total; the chunk's own 4,000,000,000 still fits
  // its unsigned 32-bit field, but not a signed one.
  const std::uint64_t size = 12 + 24 + 8 + std::uint64_t{4000000000};
  std::vector<std::uint8_t> fake(head.begin(), head.begin() + 44);
  fake[40] = 0x00;  // data chunk of 4,000,000,000 bytes
  fake[41] = 0x28;
  fake[42] = 0x6B;
  fake[43] = 0xEE;
  std::uint64_t bytesRead = 0;
  const auto check =
      checkWavHeader(size, [&](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
        // There are no bytes behind the headers, so an attempt to read samples gets 0 back, like
        // the end of a file.
        if (offset >= fake.size()) return 0;
        const std::size_t n = std::min<std::uint64_t>(out.size(), fake.size() - offset);
        std::copy_n(fake.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        bytesRead += n;
        return n;
      });
  ASSERT_TRUE(check.format) << check.error;
  EXPECT_EQ(check.format->dataBytes, 4000000000u);
  // The headers take 44 bytes, which leaves 20 for reading some of them twice.
  EXPECT_LE(bytesRead, 64u);
}

}  // namespace
}  // namespace nimbrel
