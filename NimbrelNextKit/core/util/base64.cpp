/*
 * Turns bytes into Base64 text and back. The decoder's reverse tables are built at compile time
 * from the same strings the encoder indexes, so the two directions cannot drift apart. Decoding
 * settles length and padding first, then gathers six bits per character and puts out a byte
 * whenever eight are there.
 */
#include "core/util/base64.h"

#include <array>

namespace nimbrel {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> reverseTable(std::string_view chars) {
  std::array<std::int8_t, 256> table{};
  // -1 marks characters outside the alphabet; 0 could not, as it is the value of 'A'.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < chars.size(); ++i)
    table[static_cast<unsigned char>(chars[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverseTable(kStandard);
constexpr auto kUrlSafeReverse = reverseTable(kUrlSafe);

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, bool padded) {
  const std::string_view chars = alphabet == Base64Alphabet::standard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 4D 61 6E split into 19, 22, 5 and 46, written "TWFu".
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(chars[(n >> 18) & 63]);
    out.push_back(chars[(n >> 12) & 63]);
    out.push_back(chars[(n >> 6) & 63]);
    out.push_back(chars[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits: 4D alone gives 19 and 16, so "TQ==" when padded. The
    // decoder insists on those zeros.
    std::uint32_t n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    out.push_back(chars[(n >> 18) & 63]);
    out.push_back(chars[(n >> 12) & 63]);
    if (rest == 2) out.push_back(chars[(n >> 6) & 63]);
    if (padded) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text, Base64Alphabet alphabet) {
  const auto& reverse = alphabet == Base64Alphabet::standard ? kStandardReverse : kUrlSafeReverse;
  std::size_t dataLen = text.size();
  while (dataLen > 0 && text[dataLen - 1] == '=') --dataLen;
  const std::size_t padding = text.size() - dataLen;
  if (padding > 2) return std::nullopt;
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  // One character beyond whole groups of four carries only six bits, too few for a byte.
  if (dataLen % 4 == 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(dataLen / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataLen; ++i) {
    const int v = reverse[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Keeps just the bits not yet put out, so after the loop acc holds exactly the unused tail.
      acc &= (1u << bits) - 1;
    }
  }
  // Leftover bits must be zero, otherwise two texts would decode to the same bytes.
  if (acc != 0) return std::nullopt;
  if (padding > 0 && (dataLen % 4 == 0 || 4 - dataLen % 4 != padding)) return std::nullopt;
  return out;
}

}  // namespace nimbrel
