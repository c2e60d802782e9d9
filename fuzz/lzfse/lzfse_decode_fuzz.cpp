// Any byte string through the LZFSE decoder, with a small output cap; and the same bytes
// through the encoder, whose stream must decode back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/lzfse/lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kCap = std::size_t{4} << 20;
  const std::span<const std::uint8_t> input(data, size);
  if (const auto out = nimbrel::lzfseDecode(input, kCap)) {
    if (out->size() > kCap) std::abort();
  }
  const auto stream = nimbrel::lzfseEncode(input);
  const auto back = nimbrel::lzfseDecode(stream, size);
  if (!back || back->size() != size || (size > 0 && std::memcmp(back->data(), data, size) != 0)) std::abort();
  return 0;
}
