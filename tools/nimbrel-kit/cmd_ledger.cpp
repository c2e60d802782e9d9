// nimbrel-kit ledger: an app's workspace ledger in the real local and shared stores.
#include <string>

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

constexpr const char* kUsage =
    "usage: nimbrel-kit ledger show --app RAW\n"
    "       nimbrel-kit ledger save --app RAW --id ID < BLUEPRINT.json\n"
    "RAW is an app's raw value, for example com.nimbrel.tidewatch.\n";

int run(CommandContext& ctx) {
  const ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1 ||
      (args.positional().front() != "show" && args.positional().front() != "save")) {
    if (!args.ok()) ctx.err << "nimbrel-kit ledger: " << args.error() << '\n';
    ctx.err << kUsage;
    return 1;
  }
  const bool save = args.positional().front() == "save";
  const auto rawApp = args.value("--app");
  const auto app = rawApp ? appIDFromRawValue(*rawApp) : std::nullopt;
  if (!app) {
    if (rawApp) {
      ctx.err << "nimbrel-kit ledger: unknown app \"" << *rawApp << "\" (expected a raw value such as "
              << rawValue(NimbrelAppID::tidewatch) << ")\n";
    } else {
      ctx.err << "nimbrel-kit ledger: --app RAW is required\n";
    }
    return 1;
  }
  if (!save) {
    printJson(ctx.out, NimbrelCloudWorkspaceSync(*app).currentLedger().toJSONValue());
    return 0;
  }

  const auto id = args.value("--id");
  if (!id || id->empty()) {
    ctx.err << "nimbrel-kit ledger save: --id ID is required\n";
    return 1;
  }
  const auto text = readCappedInput(ctx.in, ctx.err, "ledger save");
  if (!text) return 1;
  const auto blueprint = readBlueprintJson(*text);
  if (!blueprint) {
    ctx.err << "nimbrel-kit ledger save: stdin is not a blueprint (a JSON object with schemaVersion, kind, "
               "title, presetID, parameters, flags and nodes)\n";
    return 1;
  }
  // The ledger skips blueprints that cannot be shared; say why rather than report a save.
  const auto package = NimbrelUGCShareCodec::encode(*blueprint);
  if (!package.isValid) {
    ctx.err << "nimbrel-kit ledger save: blueprint not saved:";
    for (std::size_t i = 0; i < package.validationNotes.size(); ++i) {
      ctx.err << (i == 0 ? " " : "; ") << package.validationNotes[i];
    }
    ctx.err << '\n';
    return 1;
  }
  NimbrelCloudWorkspaceSync sync(*app);
  const UniversalWorkspaceLedger ledger = sync.saveBlueprint(*id, *blueprint);
  if (reportUnsaved(ctx.err, "ledger save", sync.lastWriteStatus())) return 1;
  printJson(ctx.out, ledger.toJSONValue());
  return 0;
}

const CommandRegistration reg{"ledger", "show --app RAW\nsave --app RAW --id ID < BLUEPRINT.json", &run};

}  // namespace
}  // namespace nimbrel::cli
