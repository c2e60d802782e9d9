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

constexpr const char* kUsage =
    "usage: nimbrel-kit profile show [--app RAW]\n"
    "       nimbrel-kit profile record-visit --app RAW [--milestone KEY] [--metric KEY --value NUMBER]\n"
    "       nimbrel-kit profile record-voice --app RAW\n"
    "       nimbrel-kit profile record-share --app RAW\n"
    "RAW is an app's raw value, for example com.nimbrel.tidewatch.\n";

int run(CommandContext& ctx) {
  const ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1) {
    if (!args.ok()) ctx.err << "nimbrel-kit profile: " << args.error() << '\n';
    ctx.err << kUsage;
    return 1;
  }
  const std::string& action = args.positional().front();
  const bool known =
      action == "show" || action == "record-visit" || action == "record-voice" || action == "record-share";
  if (!known) {
    ctx.err << "nimbrel-kit profile: unknown action \"" << action << "\"\n" << kUsage;
    return 1;
  }
  const auto rawApp = args.value("--app");
  if (!rawApp && action != "show") {
    ctx.err << "nimbrel-kit profile " << action << ": --app RAW is required\n";
    return 1;
  }
  const auto app = rawApp ? appIDFromRawValue(*rawApp) : NimbrelAppID::tidewatch;
  if (!app) {
    ctx.err << "nimbrel-kit profile: unknown app \"" << *rawApp << "\" (expected a raw value such as "
            << rawValue(NimbrelAppID::tidewatch) << ")\n";
    return 1;
  }

  std::optional<double> metricValue;
  if (const auto text = args.value("--value")) {
    metricValue = parseDouble(*text);
    if (!metricValue || !std::isfinite(*metricValue)) {
      ctx.err << "nimbrel-kit profile record-visit: --value must be a finite number\n";
      return 1;
    }
  }
  if (args.has("--metric") != metricValue.has_value()) {
    ctx.err << "nimbrel-kit profile record-visit: --metric and --value go together\n";
    return 1;
  }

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
  if (action != "show" && reportUnsaved(ctx.err, ("profile " + action).c_str(), graph.lastWriteStatus()))
    return 1;
  printJson(ctx.out, snapshot.toJSONValue());
  return 0;
}

const CommandRegistration reg{"profile",
                              "show [--app RAW]\n"
                              "record-visit --app RAW [--milestone KEY] [--metric KEY --value NUMBER]\n"
                              "record-voice --app RAW\n"
                              "record-share --app RAW",
                              &run};

}  // namespace
}  // namespace nimbrel::cli
