// nimbrel-kit hub: what the ecosystem hub shows on a given day, as JSON: the day's seed id and
// contracts, the season and its drops after one catalog refresh from the hub endpoint, and the
// portals. A failed refresh leaves the built-in season, as the hub does, and is noted on stderr.
#include "cli_args.h"
#include "command_registry.h"
#include "core/liveops/nimbrel_daily_challenge_seed.h"
#include "core/util/iso8601.h"
#include "kit_json_io.h"
#include "live_ops_refresh.h"

namespace nimbrel::cli {
namespace {

constexpr NimbrelAppID kHubApp = NimbrelAppID::tidewatch;

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto dateText = args.value("--date");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty()) return ctx.usageError();
  const auto date = dateText ? parseIso8601(*dateText) : std::chrono::system_clock::now();
  if (!date) return ctx.fail("--date must be an ISO 8601 date such as 2025-01-31 or 2025-01-31T23:59:59Z");

  CoreApplicationScope application;
  NimbrelLiveOpsCatalog catalog;
  const QUrl endpoint = NimbrelLiveOpsCatalog::defaultEndpoint();
  const auto [outcome, detail] = refreshCatalogAndWait(catalog, endpoint);
  if (outcome != NimbrelLiveOpsCatalog::RefreshOutcome::applied) {
    ctx.report() << "refresh from " << endpoint.toDisplayString().toStdString()
                 << " failed: " << detail.toStdString() << "; the hub shows its built-in season\n";
  }
  printJson(ctx.out,
            {{"app", std::string(rawValue(kHubApp))},
             {"seedID", NimbrelDailyChallengeSeed::todaySeedID(*date)},
             {"contracts", contractsJson(NimbrelDailyContractEngine::contractsForToday(kHubApp, *date))},
             {"seasonTitle", catalog.seasonTitle().toStdString()},
             {"drops", dropsJson(catalog.drops())},
             {"portals", portalsJson(NimbrelEcosystemPortals::allDestinations())}});
  return 0;
}

const CommandRegistration reg{
    "hub",
    "[--date ISO8601]   what the ecosystem hub shows: seed id, contracts, season and drops after one "
    "catalog refresh, portals\n"
    "  The catalog comes from the hub endpoint (NIMBREL_HUB_URL, or the built-in hub).",
    &run};

}  // namespace
}  // namespace nimbrel::cli
