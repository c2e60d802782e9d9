// nimbrel-kit expedition: the game's store without a window.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "headless_expedition.h"
#include "kit_json_io.h"
#include "store_write_report.h"

namespace nimbrel::cli {
namespace {

// Replays named actions on a headless store, then prints the resulting blueprint with its share
// code and deep link as JSON. Every action name is resolved before the expedition is created, so
// one misspelt name stops the command before anything is performed or saved. The JSON comes last,
// after both encodings and the save status have been checked.
int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1 || args.positional()[0] != "blueprint") {
    ctx.err << "usage: nimbrel-kit expedition blueprint [--action piton|haul|belay|gust ...]\n";
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }
  std::vector<StoreAction> actions;
  for (const std::string& name : args.values("--action")) {
    const auto action = actionFromName(name);
    if (!action) {
      ctx.err << "nimbrel-kit expedition: unknown action \"" << name << "\" (piton, haul, belay or gust)\n";
      return 1;
    }
    actions.push_back(*action);
  }

  HeadlessExpedition expedition;
  // Actions run in list order, repeats included, on the same store that the blueprint is then made
  // from.
  for (StoreAction action : actions) perform(expedition.store, action);
  // Like the share sheet, this also saves the blueprint as "alpine_latest" in the app's ledger.
  const Nimbrel3DBlueprint blueprint = expedition.store.makeBlueprint();
  const auto json = blueprintJsonValue(blueprint);
  const BlueprintSharePackage package = NimbrelUGCShareCodec::encode(blueprint);
  if (!json || !package.isValid) {
    ctx.err << "nimbrel-kit expedition: the blueprint could not be encoded\n";
    return 1;
  }
  // makeBlueprint has already attempted the save by now. If that is reported as unsaved, the
  // command exits with 1 and prints no JSON, even though the blueprint itself was encoded.
  if (reportUnsaved(ctx.err, "expedition blueprint", expedition.store.lastBlueprintSaveStatus())) return 1;
  printJson(ctx.out,
            {{"blueprint", *json}, {"shareCode", package.shareCode}, {"deepLinkURL", package.deepLinkURL}});
  return 0;
}

const CommandRegistration reg{
    "expedition",
    "blueprint [--action piton|haul|belay|gust ...]   the store's blueprint and share code "
    "after the actions (also saved as \"alpine_latest\")",
    &run};

}  // namespace
}  // namespace nimbrel::cli
