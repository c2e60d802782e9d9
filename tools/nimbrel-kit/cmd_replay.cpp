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
    "usage: nimbrel-kit replay encode < PACKAGE.json > PACKAGE.lzfse\n"
    "       nimbrel-kit replay decode < PACKAGE.lzfse\n";

// The package JSON for the encoder, up to kReplayJsonByteLimit.
std::optional<std::string> readJson(std::istream& in, std::ostream& err) {
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kReplayJsonByteLimit) {
      err << "nimbrel-kit replay encode: input is larger than 16 MiB\n";
      return std::nullopt;
    }
  }
  return bytes;
}

int encode(CommandContext& ctx) {
  const auto text = readJson(ctx.in, ctx.err);
  if (!text) return 1;
  const auto package = replayPackageFromJson(*text);
  if (!package) {
    ctx.err << "nimbrel-kit replay encode: stdin is not a replay package (a JSON object with appID, "
               "dailySeedID, createdEpochSec and keyframes of tSec, actionTag, valueA, valueB)\n";
    return 1;
  }
  const auto bytes = NimbrelDailyChallengeSeed::encodeReplayUnder50KB(*package);
  if (!bytes) {
    ctx.err << "nimbrel-kit replay encode: the compressed package would take 50,000 bytes or more\n";
    return 1;
  }
  ctx.out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return 0;
}

// The two steps of decodeReplay, taken here so that stdin is read block by block (garbage is
// refused after four bytes) and so that the error can say which layer failed.
int decode(CommandContext& ctx) {
  LzfseError error{};
  const auto text = lzfseDecodeFrom(lzfseReaderOf(ctx.in), kReplayJsonByteLimit, &error);
  if (!text) {
    ctx.err << "nimbrel-kit replay decode: " << describe(error) << '\n';
    return 1;
  }
  const auto package = replayPackageFromJson({reinterpret_cast<const char*>(text->data()), text->size()});
  const auto json = package ? replayPackageJson(*package) : std::nullopt;
  if (!json) {
    ctx.err << "nimbrel-kit replay decode: the stream does not hold a replay package (JSON with appID, "
               "dailySeedID, createdEpochSec and keyframes)\n";
    return 1;
  }
  ctx.out << *json << '\n';
  return 0;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1) {
    ctx.err << kUsage;
    return 1;
  }
  const std::string& verb = args.positional().front();
  if (verb == "encode") return encode(ctx);
  if (verb == "decode") return decode(ctx);
  ctx.err << kUsage;
  return 1;
}

const CommandRegistration reg{"replay", "encode < PACKAGE.json > PACKAGE.lzfse\ndecode < PACKAGE.lzfse",
                              &run};

}  // namespace
}  // namespace nimbrel::cli
