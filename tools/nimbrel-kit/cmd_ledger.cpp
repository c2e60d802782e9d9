// nimbrel-kit ledger: an app's workspace ledger in the real local and shared stores.
#include <string>

#include "blueprint_input.h"
#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "kit_json_io.h"
#include "platform/portfolio/nimbrel_cloud_workspace_sync.h"
#include "store_write_report.h"

namespace nimbrel::cli {
namespace {

// Prints an app's workspace ledger, after first adding a blueprint to it when the verb is save.
// run settles the verb and the app before anything else, since both verbs need them, and show then
// returns at once. save goes on through an id, a readable blueprint and a valid share package
// before it touches the ledger, and checks the write status before it prints.
constexpr const char* kUsage =
    "show --app RAW   an app's workspace ledger\n"
    "save --app RAW --id ID < BLUEPRINT.json   save a blueprint's share code in it under ID\n"
    "  RAW is an app's raw value, for example com.nimbrel.tidewatch.";

int run(CommandContext& ctx) {
  const ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1 ||
      (args.positional().front() != "show" && args.positional().front() != "save")) {
    return ctx.usageError();
  }
  const bool save = args.positional().front() == "save";
  const auto rawApp = args.value("--app");
  // Empty both when --app is missing and when its value is unknown; the block below uses rawApp to
  // tell the two apart.
  const auto app = rawApp ? appIDFromRawValue(*rawApp) : std::nullopt;
  if (!app) {
    if (!rawApp) return ctx.fail("--app RAW is required");
    return ctx.fail("unknown app \"" + *rawApp + "\" (expected a raw value such as " +
                    std::string(rawValue(NimbrelAppID::tidewatch)) + ")");
  }
  if (!save) {
    printJson(ctx.out, NimbrelCloudWorkspaceSync(*app).currentLedger().toJSONValue());
    return 0;
  }
  ctx.subcommand = "save";
  const auto id = args.value("--id");
  if (!id || id->empty()) return ctx.fail("--id ID is required");
  const auto blueprint = readBlueprintInput(ctx);
  if (!blueprint) return 1;
  // The ledger skips blueprints that cannot be shared; say why rather than report a save.
  const auto package = NimbrelUGCShareCodec::encode(*blueprint);
  if (!package.isValid) {
    std::string notes;
    // The message already ends in a colon, so the first note gets only a space: notes a and b give
    // "blueprint not saved: a; b".
    for (const std::string& note : package.validationNotes) notes += (notes.empty() ? " " : "; ") + note;
    return ctx.fail("blueprint not saved:" + notes);
  }
  NimbrelCloudWorkspaceSync sync(*app);
  const UniversalWorkspaceLedger ledger = sync.saveBlueprint(*id, *blueprint);
  // A returned ledger does not by itself show that the write reached the stores, so the status is
  // checked before the ledger is printed as saved.
  if (reportUnsaved(ctx, sync.lastWriteStatus())) return 1;
  printJson(ctx.out, ledger.toJSONValue());
  return 0;
}

const CommandRegistration reg{"ledger", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
