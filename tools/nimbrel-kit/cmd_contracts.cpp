// nimbrel-kit contracts: the day's three studio contracts for an app.
#include "cli_args.h"
#include "command_registry.h"
#include "core/liveops/nimbrel_daily_contract_engine.h"
#include "core/util/iso8601.h"
#include "kit_json_io.h"
#include "live_ops_refresh.h"

namespace nimbrel::cli {
namespace {

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto app = args.value("--app");
  const auto dateText = args.value("--date");
  if (!args.ok() || !app || app->empty() || !args.positional().empty()) {
    ctx.err << "usage: nimbrel-kit contracts --app APP_RAW_VALUE [--date ISO8601]\n";
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }
  const auto date = dateText ? parseIso8601(*dateText) : std::chrono::system_clock::now();
  if (!date) {
    ctx.err << "nimbrel-kit contracts: --date must be an ISO 8601 date such as 2025-01-31 or "
               "2025-01-31T23:59:59Z\n";
    return 1;
  }
  const auto appID = appIDFromRawValue(*app);
  if (!appID) {
    ctx.err << "nimbrel-kit contracts: unknown app \"" << *app << "\"; apps are given by raw value, such as "
            << rawValue(NimbrelAppID::tidewatch) << '\n';
    return 1;
  }
  printJson(ctx.out, contractsJson(NimbrelDailyContractEngine::contractsForToday(*appID, *date)));
  return 0;
}

const CommandRegistration reg{"contracts", "--app APP_RAW_VALUE [--date ISO8601]", &run};

}  // namespace
}  // namespace nimbrel::cli
