// nimbrel-kit room: the room invite for a blueprint.
#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_cloudflare_room_link.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage = "usage: nimbrel-kit room invite --prefix PREFIX < BLUEPRINT.json\n";

int run(CommandContext& ctx) {
  if (ctx.args.empty() || ctx.args.front() != "invite") {
    ctx.err << kUsage;
    return 1;
  }
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  const auto prefix = args.value("--prefix");
  if (!args.ok() || !prefix || !args.positional().empty()) {
    ctx.err << kUsage;
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }
  const auto text = readCappedInput(ctx.in, ctx.err, "room invite");
  if (!text) return 1;
  const auto blueprint = readBlueprintJson(*text);
  if (!blueprint) {
    ctx.err << "nimbrel-kit room invite: stdin is not a blueprint (a JSON object with schemaVersion, kind, "
               "title, "
               "presetID, parameters, flags and nodes)\n";
    return 1;
  }
  const auto invite = NimbrelCloudflareRoomLink::makeInvite(*prefix, *blueprint);
  printJson(ctx.out, {{"roomCode", invite.roomCode},
                      {"previewURL", invite.previewURL},
                      {"relayWebSocketURL", invite.relayWebSocketURL}});
  return 0;
}

const CommandRegistration reg{"room", "invite --prefix PREFIX < BLUEPRINT.json", &run};

}  // namespace
}  // namespace nimbrel::cli
