// LZVN, the byte-oriented coder LZFSE uses for small blocks ("bvxn").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nimbrel::lzfse {

// Decodes one LZVN payload, which must end with its end-of-stream opcode, into
// out[start, start + rawBytes); matches may reach back to out[0]. The caller has sized `out`.
// False if the payload is malformed or does not produce exactly rawBytes.
bool decodeLzvnPayload(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out,
                       std::size_t start, std::size_t rawBytes);

// Appends the LZVN payload for `input` (end-of-stream opcode included) to `out`.
void encodeLzvnPayload(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

}  // namespace nimbrel::lzfse
