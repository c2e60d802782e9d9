// nimbrel-kit blueprint: share codes from blueprint JSON and back.
#include <nlohmann/json.hpp>
#include <string>

#include "blueprint_input.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/util/unicode_text.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "encode < BLUEPRINT.json   the share code and deep link of a blueprint\n"
    "decode CODE_OR_LINK   the blueprint in a share code or link (or the code on stdin)";

int encode(CommandContext& ctx) {
  // Set before stdin is read, so that messages from the input helpers name the sub-command, as in
  // "blueprint encode: ...".
  ctx.subcommand = "encode";
  const auto blueprint = readBlueprintInput(ctx);
  // readBlueprintInput() has already written the reason, so only the status is left to return.
  if (!blueprint) return 1;
  // The codec's own verdict goes into the output as isValid and validationNotes. It does not
  // affect the exit status, so a script that cares must read those fields.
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

// One word is taken as the code or link, and no word means the code comes from stdin, passed on
// with any line feed it ends in. More words are a usage error, which catches a code split by an
// unquoted space.
int decode(CommandContext& ctx, const std::vector<std::string>& words) {
  ctx.subcommand = "decode";
  std::string text;
  if (words.size() == 1) {
    text = words.front();
  } else if (words.empty()) {
    const auto input = readCappedInput(ctx);
    if (!input) return 1;
    text = *input;
  } else {
    return ctx.usageError();
  }
  // A code that does not decode is reported on a line of its own, without the command's name:
  // scripts match on "invalid or incomplete share code: " at its start.
  const auto decoded = NimbrelUGCShareCodec::decodeWithCause(text);
  if (!decoded.blueprint) {
    ctx.err << "invalid or incomplete share code: "
            << NimbrelUGCShareCodec::failureDescription(decoded.failure) << '\n';
    return 1;
  }
  const auto json = writeBlueprintJson(*decoded.blueprint);
  // Uses the same opening words as the failure above, so a script matching on them catches this
  // case as well.
  if (!json) {
    ctx.err << "invalid or incomplete share code: its blueprint cannot be written back as JSON\n";
    return 1;
  }
  ctx.out << *json << '\n';
  return 0;
}

// "encode" takes no further words, so "encode x" falls through to the usage text, while decode()
// counts its own words. No sub-command is set on that path, and with no message only the usage is
// printed.
int run(CommandContext& ctx) {
  if (!ctx.args.empty() && ctx.args.front() == "encode" && ctx.args.size() == 1) return encode(ctx);
  if (!ctx.args.empty() && ctx.args.front() == "decode") {
    return decode(ctx, std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  }
  return ctx.usageError();
}

const CommandRegistration reg{"blueprint", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
