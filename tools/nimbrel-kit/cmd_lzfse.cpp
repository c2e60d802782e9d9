// nimbrel-kit lzfse: raw LZFSE streams from stdin to stdout, byte for byte.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli_args.h"
#include "command_registry.h"
#include "core/lzfse/lzfse.h"
#include "lzfse_input.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "encode < FILE > FILE.lzfse\n"
    "decode [--max-bytes N] < FILE.lzfse > FILE";

constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;
constexpr std::size_t kDefaultMaxOutputBytes = std::size_t{256} << 20;

// All of stdin for the encoder, up to kMaxInputBytes. The buffer grows geometrically but never
// beyond the limit and one read, so refusing a larger input costs no more than the limit.
std::optional<std::vector<std::uint8_t>> readAll(const CommandContext& ctx) {
  std::istream& in = ctx.in;
  std::vector<std::uint8_t> bytes;
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const auto n = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + n > bytes.capacity())
      bytes.reserve(
          std::min(std::max(bytes.capacity() * 2, bytes.size() + n), kMaxInputBytes + buffer.size()));
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.size() > kMaxInputBytes) {
      ctx.fail("input is larger than 1 GiB");
      return std::nullopt;
    }
  }
  return bytes;
}

void writeAll(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1) return ctx.usageError();
  const std::string& verb = args.positional().front();
  if (verb == "encode") {
    ctx.subcommand = "encode";
    const auto input = readAll(ctx);
    if (!input) return 1;
    writeAll(ctx.out, lzfseEncode(*input));
    return 0;
  }
  if (verb == "decode") {
    ctx.subcommand = "decode";
    std::size_t cap = kDefaultMaxOutputBytes;
    if (const auto text = args.value("--max-bytes")) {
      const auto n = parseUnsigned(*text);
      if (!n) return ctx.fail("--max-bytes needs a whole number of bytes");
      cap = static_cast<std::size_t>(*n);
    }
    // Block by block from stdin: input that is not a stream is refused after four bytes, and
    // besides the output only the block being decoded is held.
    LzfseError error{};
    const auto output = lzfseDecodeFrom(lzfseReaderOf(ctx.in), cap, &error);
    if (!output) {
      std::string message(describe(error));
      if (error == LzfseError::OutputTooLarge) {
        message += " (" + std::to_string(cap) + "; raise it with --max-bytes)";
      }
      return ctx.fail(message);
    }
    writeAll(ctx.out, *output);
    return 0;
  }
  return ctx.usageError();
}

const CommandRegistration reg{"lzfse", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
