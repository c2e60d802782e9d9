// Any byte string through the LZFSE decoder, with a small output cap, both from memory and
// pulled in small pieces as from a pipe (the two must agree); and the same bytes through the
// encoder, whose stream must decode back to them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/lzfse/lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kCap = std::size_t{4} << 20;
  const std::span<const std::uint8_t> input(data, size);
  const auto out = nimbrel::lzfseDecode(input, kCap);
  if (out && out->size() > kCap) std::abort();

  // Piece sizes from 1 to 16 bytes, chosen by the input itself.
  const std::size_t piece = size > 0 ? 1 + data[size - 1] % 16 : 1;
  std::size_t taken = 0;
  const auto streamed = nimbrel::lzfseDecodeFrom(
      [&](std::span<std::uint8_t> into) {
        const std::size_t n = std::min({into.size(), piece, size - taken});
        if (n > 0) std::memcpy(into.data(), data + taken, n);
        taken += n;
        return n;
      },
      kCap);
  if (out.has_value() != streamed.has_value() || (out && *out != *streamed)) std::abort();

  const auto stream = nimbrel::lzfseEncode(input);
  const auto back = nimbrel::lzfseDecode(stream, size);
  if (!back || back->size() != size || (size > 0 && std::memcmp(back->data(), data, size) != 0)) std::abort();
  return 0;
}
