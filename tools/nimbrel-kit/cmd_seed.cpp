// nimbrel-kit seed: the daily seed id of a date (UTC day).
#include "cli_args.h"
#include "command_registry.h"
#include "core/liveops/nimbrel_daily_challenge_seed.h"
#include "core/util/iso8601.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

// Prints the seed id of one moment as JSON: the moment given with --date or, without it, the
// current time.
int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto dateText = args.value("--date");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty()) return ctx.usageError();
  // Both branches become an optional, so date is empty only when a given text fails to parse; the
  // clock branch has a value.
  const auto date = dateText ? parseIso8601(*dateText) : std::chrono::system_clock::now();
  if (!date) return ctx.fail("--date must be an ISO 8601 date such as 2025-01-31 or 2025-01-31T23:59:59Z");
  printJson(ctx.out, {{"seedID", NimbrelDailyChallengeSeed::todaySeedID(*date)}});
  return 0;
}

const CommandRegistration reg{"seed", "[--date ISO8601]   the daily seed id of the date's UTC day", &run};

}  // namespace
}  // namespace nimbrel::cli
