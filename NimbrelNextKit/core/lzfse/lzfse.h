// The kit's LZFSE codec: raw LZFSE streams as the replay packages carry them. The decoder reads
// every block kind (bvx-, bvxn, bvx1, bvx2, bvx$); the encoder writes LZVN or stored blocks for
// tiny inputs and FSE-coded bvx2 blocks for everything larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nimbrel {

enum class LzfseError {
  Truncated,      // the stream ends inside a block or before its end-of-stream marker
  UnknownBlock,   // a block starts with a magic that is not one of the five kinds
  Corrupt,        // a header field or a coded payload is inconsistent
  OutputTooLarge  // the stream describes more bytes than the caller allows
};

std::string_view describe(LzfseError error);

// Decodes one whole stream. Bytes after its end-of-stream marker are ignored. Never produces
// more than `maxOutputBytes`; on failure returns nothing and, if asked, says why.
std::optional<std::vector<std::uint8_t>> lzfseDecode(std::span<const std::uint8_t> stream,
                                                     std::size_t maxOutputBytes, LzfseError* error = nullptr);

// Pulls input on demand: fills the front of `into` and returns how many bytes it put there,
// 0 once the input has ended.
using LzfseReader = std::function<std::size_t(std::span<std::uint8_t> into)>;

// The same decoding for a stream that arrives piece by piece, such as a pipe. Each block's
// header is checked before anything more is read, then only the bytes that block needs are
// read, and nothing after the end-of-stream marker: input that is not a stream is refused after
// its first four bytes. Besides the output, only the block being decoded is held in memory.
std::optional<std::vector<std::uint8_t>> lzfseDecodeFrom(const LzfseReader& read, std::size_t maxOutputBytes,
                                                         LzfseError* error = nullptr);

// Encodes `input` as one stream, always ending in an end-of-stream marker.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input);

}  // namespace nimbrel
