// WAV files handed to the listener: any byte string is either refused with a sentence or read as
// 8- or 16-bit PCM whose samples lie inside the file.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/voice/wav_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto check = nimbrel::checkWavHeader(std::span(data, size));
  if (check.format.has_value() == !check.error.empty()) std::abort();
  if (const auto& f = check.format) {
    if (f->bitsPerSample != 8 && f->bitsPerSample != 16) std::abort();
    if (f->channels == 0 || f->blockAlign != f->channels * (f->bitsPerSample / 8)) std::abort();
    if (f->dataOffset > size || f->dataBytes > size - f->dataOffset) std::abort();
  }
  return 0;
}
