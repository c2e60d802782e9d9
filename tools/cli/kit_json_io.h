// Input and output helpers shared by the text-format command groups: capped reads of stdin and
// compact, key-sorted JSON on stdout.
#pragma once

#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "command_registry.h"
#include "core/util/canonical_json.h"

namespace nimbrel::cli {

inline constexpr std::size_t kMaxStdinBytes = 1u << 20;

// Reads all of the command's stdin, up to kMaxStdinBytes; nothing (after a message) when it is
// larger.
inline std::optional<std::string> readCappedInput(const CommandContext& ctx) {
  std::string text;
  char buffer[16384];
  while (ctx.in.read(buffer, sizeof buffer) || ctx.in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(ctx.in.gcount()));
    if (text.size() > kMaxStdinBytes) {
      ctx.fail("input is larger than 1 MiB");
      return std::nullopt;
    }
  }
  return text;
}

// Compact JSON with sorted keys. Text that is not valid UTF-8 (raw bytes from the command line)
// is written with U+FFFD in place of the bad bytes rather than failing the command.
inline void printJson(std::ostream& out, const nlohmann::json& value) {
  if (auto text = writeCanonicalJson(value)) {
    out << *text << '\n';
  } else {
    out << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
}

}  // namespace nimbrel::cli
