// nimbrel-kit replay: replay package JSON to its compressed bytes and back.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli_args.h"
#include "command_registry.h"
#include "core/lzfse/lzfse.h"
#include "core/reel/replay_package.h"
#include "lzfse_input.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "encode < PACKAGE.json > PACKAGE.lzfse\n"
    "decode < PACKAGE.lzfse";

// The package JSON for the encoder, up to kReplayJsonByteLimit.
std::optional<std::string> readJson(const CommandContext& ctx) {
  std::istream& in = ctx.in;
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kReplayJsonByteLimit) {
      ctx.fail("input is larger than 16 MiB");
      return std::nullopt;
    }
  }
  return bytes;
}

int encode(CommandContext& ctx) {
  ctx.subcommand = "encode";
  const auto text = readJson(ctx);
  if (!text) return 1;
  const auto package = replayPackageFromJson(*text);
  if (!package) {
    return ctx.fail(
        "stdin is not a replay package (a JSON object with appID, dailySeedID, createdEpochSec and "
        "keyframes of tSec, actionTag, valueA, valueB)");
  }
  const auto bytes = NimbrelDailyChallengeSeed::encodeReplayUnder50KB(*package);
  if (!bytes) return ctx.fail("the compressed package would take 50,000 bytes or more");
  ctx.out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return 0;
}

// The two steps of decodeReplay, taken here so that stdin is read block by block (garbage is
// refused after four bytes) and so that the error can say which layer failed.
int decode(CommandContext& ctx) {
  ctx.subcommand = "decode";
  LzfseError error{};
  const auto text = lzfseDecodeFrom(lzfseReaderOf(ctx.in), kReplayJsonByteLimit, &error);
  if (!text) return ctx.fail(describe(error));
  const auto package = replayPackageFromJson({reinterpret_cast<const char*>(text->data()), text->size()});
  const auto json = package ? replayPackageJson(*package) : std::nullopt;
  if (!json) {
    return ctx.fail(
        "the stream does not hold a replay package (JSON with appID, dailySeedID, createdEpochSec and "
        "keyframes)");
  }
  ctx.out << *json << '\n';
  return 0;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1) return ctx.usageError();
  const std::string& verb = args.positional().front();
  if (verb == "encode") return encode(ctx);
  if (verb == "decode") return decode(ctx);
  return ctx.usageError();
}

const CommandRegistration reg{"replay", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
