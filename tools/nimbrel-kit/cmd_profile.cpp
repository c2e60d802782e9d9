// nimbrel-kit profile: the cross-app studio profile in the real local and shared stores.
#include <cmath>
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "kit_json_io.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "store_write_report.h"

namespace nimbrel::cli {
namespace {

// Checks the action and its options, then either evaluates the stored profile for one app or
// records one event for it, and prints the resulting snapshot as JSON. All option checks come
// before the graph is opened, so a bad command line reaches no store. The record actions also look
// at the graph's write status before printing.
constexpr const char* kUsage =
    "show [--app RAW]   the studio profile as the app sees it\n"
    "record-visit --app RAW [--milestone KEY] [--metric KEY --value NUMBER]\n"
    "record-voice --app RAW\n"
    "record-share --app RAW\n"
    "  RAW is an app's raw value, for example com.nimbrel.tidewatch.";

int run(CommandContext& ctx) {
  const ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1) return ctx.usageError();
  const std::string& action = args.positional().front();
  const bool known =
      action == "show" || action == "record-visit" || action == "record-voice" || action == "record-share";
  if (!known) return ctx.usageError("unknown action \"" + action + "\"");
  ctx.subcommand = action;
  const auto rawApp = args.value("--app");
  if (!rawApp && action != "show") return ctx.fail("--app RAW is required");
  // Only show can get here without --app, and it then uses tidewatch. The fallback has a value, so
  // app is empty only when rawApp was given, which makes *rawApp valid in the message below.
  const auto app = rawApp ? appIDFromRawValue(*rawApp) : NimbrelAppID::tidewatch;
  if (!app) {
    return ctx.fail("unknown app \"" + *rawApp + "\" (expected a raw value such as " +
                    std::string(rawValue(NimbrelAppID::tidewatch)) + ")");
  }
  std::optional<double> metricValue;
  if (const auto text = args.value("--value")) {
    metricValue = parseDouble(*text);
    if (!metricValue || !std::isfinite(*metricValue)) return ctx.fail("--value must be a finite number");
  }
  // Both or neither: --metric alone compares true with false and fails. The test runs for each
  // action, though only record-visit uses the pair.
  if (args.has("--metric") != metricValue.has_value()) return ctx.fail("--metric and --value go together");
  // A one-shot command needs no watch on the shared store.
  NimbrelPortfolioGraph graph(std::nullopt, PortfolioStores::standard(), /*watchSharedStore=*/false);
  PortfolioGraphSnapshot snapshot;
  if (action == "show") {
    snapshot = NimbrelPortfolioGraph::evaluate(graph.currentProfile(), *app);
  } else if (action == "record-visit") {
    snapshot = graph.recordVisit(*app, args.value("--milestone"), args.value("--metric"), metricValue);
  } else if (action == "record-voice") {
    snapshot = graph.recordVoiceCommand(*app);
  } else {
    snapshot = graph.recordBlueprintShared(*app);
  }
  // When this reports an unsaved write, the exit status is 1 and no snapshot is printed.
  if (action != "show" && reportUnsaved(ctx, graph.lastWriteStatus())) return 1;
  printJson(ctx.out, snapshot.toJSONValue());
  return 0;
}

const CommandRegistration reg{"profile", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
