// SHA-256 digests (OpenSSL libcrypto) and the lower-case hexadecimal form the kit shows them in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nimbrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view text);

// Two lower-case hexadecimal digits per byte, in order.
std::string toLowerHex(std::span<const std::uint8_t> bytes);

}  // namespace nimbrel
