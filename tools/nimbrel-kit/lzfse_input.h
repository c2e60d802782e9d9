// Feeds the streaming LZFSE decoder from stdin: each call reads what the decoder asks for and
// no more, so a command can refuse a stream after its first block header.
#pragma once

#include <istream>

#include "core/lzfse/lzfse.h"

namespace nimbrel::cli {

inline LzfseReader lzfseReaderOf(std::istream& in) {
  return [&in](std::span<std::uint8_t> into) -> std::size_t {
    in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    return static_cast<std::size_t>(in.gcount());
  };
}

}  // namespace nimbrel::cli
