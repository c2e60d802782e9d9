/*
 * Treats a SPIR-V module as an array of 32-bit words and decodes only its entry points.
 * forEachInstruction checks the header and steps by each instruction's length, while the public
 * functions pass it a callback that reads names with readLiteral. Renaming builds a new module,
 * because a name of another length shifts everything after it. A malformed instruction late in the
 * walk still discards the result.
 */
#include "core/gpu/spirv_entry_point.h"

#include <algorithm>
#include <string>

namespace nimbrel {

namespace {

constexpr std::uint32_t kMagic = 0x07230203;
constexpr std::size_t kHeaderWords = 5;
constexpr std::uint32_t kOpEntryPoint = 15;

// A literal string starting at word `first` of an instruction ending before word `end`: its
// text and the number of words it takes (the terminating zero included). Nothing when it is
// not terminated inside the instruction.
std::optional<std::pair<std::string, std::size_t>> readLiteral(std::span<const std::uint32_t> words,
                                                               std::size_t first, std::size_t end) {
  std::string text;
  for (std::size_t w = first; w < end; ++w) {
    for (int b = 0; b < 4; ++b) {
      // The first character sits in the lowest byte of the word, so shifting gives the same text
      // on any host.
      const char ch = static_cast<char>((words[w] >> (8 * b)) & 0xFFu);
      if (ch == '\0') return std::pair{text, w - first + 1};
      text.push_back(ch);
    }
  }
  return std::nullopt;
}

std::vector<std::uint32_t> literalWords(std::string_view text) {
  // The extra word guarantees a terminating zero: "main" takes two words, the second all zero,
  // while "abc" fits in one.
  std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
  }
  return words;
}

// Calls `visit(start, count)` for each instruction; false when the module is malformed.
template <typename Visit>
bool forEachInstruction(std::span<const std::uint32_t> module, Visit visit) {
  if (module.size() < kHeaderWords || module[0] != kMagic) return false;
  for (std::size_t at = kHeaderWords; at < module.size();) {
    // The high 16 bits hold the length in words, this first word included. A zero length would
    // loop forever, and one beyond the end would let `visit` read outside the module.
    const std::size_t count = module[at] >> 16;
    if (count == 0 || at + count > module.size()) return false;
    visit(at, count);
    at += count;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> renameSpirvEntryPoint(std::span<const std::uint32_t> module,
                                                                std::string_view from, std::string_view to) {
  if (to.size() > 1024) return std::nullopt;
  // The min keeps this copy in bounds for a module shorter than its header, which the walk then
  // rejects.
  std::vector<std::uint32_t> out(module.begin(), module.begin() + std::min(module.size(), kHeaderWords));
  bool renamed = false;
  const bool wellFormed = forEachInstruction(module, [&](std::size_t at, std::size_t count) {
    // The opcode word, execution model and function id come first, so the name starts at offset 3.
    // After the first match, later entry points are copied unchanged even if they share the name.
    const auto name = (module[at] & 0xFFFFu) == kOpEntryPoint && count >= 4 && !renamed
                          ? readLiteral(module, at + 3, at + count)
                          : std::nullopt;
    if (!name || name->first != from) {
      out.insert(out.end(), module.begin() + static_cast<std::ptrdiff_t>(at),
                 module.begin() + static_cast<std::ptrdiff_t>(at + count));
      return;
    }
    const std::vector<std::uint32_t> literal = literalWords(to);
    const std::size_t rest = at + 3 + name->second;  // the interface ids after the name
    // The length must follow the new name: "main" with one interface id takes 3 + 2 + 1 = 6 words,
    // and renamed to "accumulate" it takes 3 + 3 + 1 = 7.
    const std::size_t newCount = 3 + literal.size() + (at + count - rest);
    out.push_back(static_cast<std::uint32_t>(newCount << 16) | kOpEntryPoint);
    out.push_back(module[at + 1]);
    out.push_back(module[at + 2]);
    out.insert(out.end(), literal.begin(), literal.end());
    out.insert(out.end(), module.begin() + static_cast<std::ptrdiff_t>(rest),
               module.begin() + static_cast<std::ptrdiff_t>(at + count));
    renamed = true;
  });
  if (!wellFormed || !renamed) return std::nullopt;
  return out;
}

bool spirvHasEntryPoint(std::span<const std::uint32_t> module, std::string_view name) {
  bool found = false;
  // The walk goes on after a match, so a malformed tail still makes the answer false.
  const bool wellFormed = forEachInstruction(module, [&](std::size_t at, std::size_t count) {
    if ((module[at] & 0xFFFFu) != kOpEntryPoint || count < 4) return;
    const auto literal = readLiteral(module, at + 3, at + count);
    if (literal && literal->first == name) found = true;
  });
  return wellFormed && found;
}

}  // namespace nimbrel
