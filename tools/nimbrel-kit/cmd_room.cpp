// nimbrel-kit room: the room invite for a blueprint.
#include "blueprint_input.h"
#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_cloudflare_room_link.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

// Reads a blueprint from the input and prints the room code and two links made from it and the
// prefix. The options are checked before the input is read, so a wrong command line fails without
// waiting for a blueprint.
constexpr const char* kUsage = "invite --prefix PREFIX < BLUEPRINT.json   the room links for a blueprint";

int run(CommandContext& ctx) {
  if (ctx.args.empty() || ctx.args.front() != "invite") return ctx.usageError();
  ctx.subcommand = "invite";
  // Drops the word invite, which would otherwise count as a positional argument and be refused
  // below.
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  const auto prefix = args.value("--prefix");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!prefix || !args.positional().empty()) return ctx.usageError();
  const auto blueprint = readBlueprintInput(ctx);
  if (!blueprint) return 1;
  const auto invite = NimbrelCloudflareRoomLink::makeInvite(*prefix, *blueprint);
  printJson(ctx.out, {{"roomCode", invite.roomCode},
                      {"previewURL", invite.previewURL},
                      {"relayWebSocketURL", invite.relayWebSocketURL}});
  return 0;
}

const CommandRegistration reg{"room", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
