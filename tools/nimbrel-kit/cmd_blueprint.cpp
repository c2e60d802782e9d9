// nimbrel-kit blueprint: share codes from blueprint JSON and back.
#include <nlohmann/json.hpp>
#include <string>

#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/unicode_text.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "usage: nimbrel-kit blueprint encode < BLUEPRINT.json\n"
    "       nimbrel-kit blueprint decode CODE_OR_LINK   (or the code on stdin)\n";

int encode(CommandContext& ctx) {
  const auto text = readCappedInput(ctx.in, ctx.err, "blueprint encode");
  if (!text) return 1;
  const auto blueprint = readBlueprintJson(*text);
  if (!blueprint) {
    ctx.err
        << "nimbrel-kit blueprint encode: stdin is not a blueprint (a JSON object with schemaVersion, kind, "
           "title, presetID, parameters, flags and nodes)\n";
    return 1;
  }
  const auto p = NimbrelUGCShareCodec::encode(*blueprint);
  printJson(ctx.out, {{"shareCode", p.shareCode},
                      {"deepLinkURL", p.deepLinkURL},
                      {"compressedBytes", p.compressedBytes},
                      {"rawJSONBytes", p.rawJSONBytes},
                      {"sha256Prefix", p.sha256Prefix},
                      {"isValid", p.isValid},
                      {"validationNotes", p.validationNotes}});
  return 0;
}

int decode(CommandContext& ctx, const std::vector<std::string>& words) {
  std::string text;
  if (words.size() == 1) {
    text = words.front();
  } else if (words.empty()) {
    const auto input = readCappedInput(ctx.in, ctx.err, "blueprint decode");
    if (!input) return 1;
    text = *input;
  } else {
    ctx.err << kUsage;
    return 1;
  }
  const auto decoded = NimbrelUGCShareCodec::decodeWithCause(text);
  if (!decoded.blueprint) {
    ctx.err << "invalid or incomplete share code: "
            << NimbrelUGCShareCodec::failureDescription(decoded.failure) << '\n';
    return 1;
  }
  const auto json = writeBlueprintJson(*decoded.blueprint);
  if (!json) {
    ctx.err << "invalid or incomplete share code: its blueprint cannot be written back as JSON\n";
    return 1;
  }
  ctx.out << *json << '\n';
  return 0;
}

int run(CommandContext& ctx) {
  if (!ctx.args.empty() && ctx.args.front() == "encode" && ctx.args.size() == 1) return encode(ctx);
  if (!ctx.args.empty() && ctx.args.front() == "decode") {
    return decode(ctx, std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  }
  ctx.err << kUsage;
  return 1;
}

const CommandRegistration reg{"blueprint", "encode < BLUEPRINT.json\ndecode CODE_OR_LINK", &run};

}  // namespace
}  // namespace nimbrel::cli
