// cragline3d blueprint: the blueprint and share code of a fresh expedition after some actions,
// made the way the share sheet makes them (so also saved as "alpine_latest").
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "expedition_action.h"
#include "headless_expedition.h"
#include "kit_json_io.h"
#include "store_write_report.h"

namespace cragline::cli {
namespace {

using nimbrel::cli::ArgList;
using nimbrel::cli::CommandContext;
using nimbrel::cli::CommandRegistration;

constexpr const char* kUsage =
    "[--action piton|haul|belay|gust ...]   the store's blueprint and share code after the actions "
    "(also saved as \"alpine_latest\")";

// Every word is turned into an action before the store is built, so a misspelt one fails before
// anything is simulated or saved. The encoding is checked only after makeBlueprint(), which by
// then has already attempted its save.
int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty())
    return ctx.usageError("unexpected argument \"" + args.positional().front() + "\"");
  std::vector<ExpeditionAction> actions;
  for (const std::string& word : args.values("--action")) {
    const auto action = expeditionActionFromWord(word);
    if (!action) return ctx.fail("unknown action \"" + word + "\" (piton, haul, belay or gust)");
    actions.push_back(*action);
  }

  HeadlessExpedition expedition;
  // No step() runs between the actions, so the clock and the ropes stay where the warm-up left
  // them. Two pitons on a fresh store give 3840 + 2 * 35 = 3910 m and 3 + 2 = 5 pitons in the
  // blueprint.
  for (ExpeditionAction action : actions) expedition.store.perform(action);
  const nimbrel::Nimbrel3DBlueprint blueprint = expedition.store.makeBlueprint();
  const auto json = nimbrel::blueprintJsonValue(blueprint);
  const nimbrel::BlueprintSharePackage package = nimbrel::NimbrelUGCShareCodec::encode(blueprint);
  if (!json || !package.isValid) return ctx.fail("the blueprint could not be encoded");
  // The status describes the makeBlueprint() call above, so it has to be read after it. A reported
  // save problem ends the command with status 1 and no JSON.
  if (nimbrel::cli::reportUnsaved(ctx, expedition.store.lastBlueprintSaveStatus())) return 1;
  nimbrel::cli::printJson(
      ctx.out,
      {{"blueprint", *json}, {"shareCode", package.shareCode}, {"deepLinkURL", package.deepLinkURL}});
  return 0;
}

const CommandRegistration reg{"blueprint", kUsage, &run};

}  // namespace
}  // namespace cragline::cli
