// nimbrel-kit contracts: the day's three studio contracts for an app.
#include "cli_args.h"
#include "command_registry.h"
#include "core/liveops/nimbrel_daily_contract_engine.h"
#include "core/util/iso8601.h"
#include "kit_json_io.h"
#include "live_ops_refresh.h"

namespace nimbrel::cli {
namespace {

// Resolves an app's raw value and a date, asks the contract engine for that app's contracts on
// that date, and prints them as JSON. Both inputs are resolved before the engine runs, so a bad
// date or an unknown app ends in a message and no JSON.
int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto app = args.value("--app");
  const auto dateText = args.value("--date");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!app || app->empty() || !args.positional().empty()) return ctx.usageError();
  // The current time is wrapped in the same optional type that parseIso8601 returns, so the test
  // below can fail only for a date that was given.
  const auto date = dateText ? parseIso8601(*dateText) : std::chrono::system_clock::now();
  if (!date) return ctx.fail("--date must be an ISO 8601 date such as 2025-01-31 or 2025-01-31T23:59:59Z");
  const auto appID = appIDFromRawValue(*app);
  if (!appID) {
    return ctx.fail("unknown app \"" + *app + "\"; apps are given by raw value, such as " +
                    std::string(rawValue(NimbrelAppID::tidewatch)));
  }
  printJson(ctx.out, contractsJson(NimbrelDailyContractEngine::contractsForToday(*appID, *date)));
  return 0;
}

const CommandRegistration reg{
    "contracts", "--app APP_RAW_VALUE [--date ISO8601]   the day's three studio contracts", &run};

}  // namespace
}  // namespace nimbrel::cli
