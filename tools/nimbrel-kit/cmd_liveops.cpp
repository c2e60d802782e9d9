// nimbrel-kit liveops: one refresh of the live-ops catalog, printed as the hub would show it.
#include "cli_args.h"
#include "command_registry.h"
#include "kit_json_io.h"
#include "live_ops_refresh.h"

namespace nimbrel::cli {
namespace {

// Fetches the live-ops catalog once and prints its season title and drops. run settles the
// endpoint, which is the default unless --endpoint names another, and refresh waits for the
// outcome. A failed fetch is an error here: the built-in season is mentioned in the message but
// not printed.
constexpr const char* kUsage =
    "refresh [--endpoint URL]   fetch the catalog once and print it\n"
    "  URL is the catalog document itself, as the hub fetches it, for example\n"
    "  http://127.0.0.1:8080/api/liveops-catalog.json. Without --endpoint the refresh asks the hub\n"
    "  (NIMBREL_HUB_URL, or the built-in hub) for /api/liveops-catalog.json.";

int refresh(CommandContext& ctx, const QUrl& endpoint) {
  // Qt's event loop needs an application object. Declared first, it is destroyed last, after the
  // catalog that depends on it.
  CoreApplicationScope application;
  NimbrelLiveOpsCatalog catalog;
  const auto [outcome, detail] = refreshCatalogAndWait(catalog, endpoint);
  if (outcome != NimbrelLiveOpsCatalog::RefreshOutcome::applied) {
    return ctx.fail("refresh from " + endpoint.toDisplayString().toStdString() +
                    " failed: " + detail.toStdString() + "; the catalog keeps its built-in season");
  }
  printJson(ctx.out,
            {{"seasonTitle", catalog.seasonTitle().toStdString()}, {"drops", dropsJson(catalog.drops())}});
  return 0;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1 || args.positional()[0] != "refresh") return ctx.usageError();
  QUrl endpoint = NimbrelLiveOpsCatalog::defaultEndpoint();
  if (const auto text = args.value("--endpoint")) {
    // StrictMode makes QUrl reject malformed text, where its default mode would try to repair it.
    endpoint = QUrl(QString::fromStdString(*text), QUrl::StrictMode);
    const QString scheme = endpoint.scheme();
    // isValid alone would accept a file URL or one without a host, hence the further tests. QUrl
    // lowercases the scheme, so HTTP passes as well.
    if (!endpoint.isValid() || (scheme != "http" && scheme != "https") || endpoint.host().isEmpty()) {
      return ctx.fail(
          "--endpoint must be an http:// or https:// URL, such as "
          "http://127.0.0.1:8080/api/liveops-catalog.json");
    }
  }
  return refresh(ctx, endpoint);
}

const CommandRegistration reg{"liveops", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
