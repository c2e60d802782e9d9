// nimbrel-kit liveops: one refresh of the live-ops catalog, printed as the hub would show it.
#include <QCoreApplication>
#include <QEventLoop>
#include <optional>

#include "cli_args.h"
#include "command_registry.h"
#include "kit_json_io.h"
#include "platform/liveops/nimbrel_live_ops_catalog.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "usage: nimbrel-kit liveops refresh [--endpoint URL]\n"
    "  URL is the catalog document itself, as the hub fetches it, for example\n"
    "  http://127.0.0.1:8080/api/liveops-catalog.json. Without --endpoint the refresh asks the hub\n"
    "  (NIMBREL_HUB_URL, or the built-in hub) for /api/liveops-catalog.json.\n";

nlohmann::json catalogJson(const NimbrelLiveOpsCatalog& catalog) {
  nlohmann::json drops = nlohmann::json::array();
  for (const auto& d : catalog.drops()) {
    drops.push_back({{"id", d.id},
                     {"title", d.title},
                     {"subtitle", d.subtitle},
                     {"badge", d.badge},
                     {"presetKey", d.presetKey},
                     {"priceLabel", d.priceLabel}});
  }
  return {{"seasonTitle", catalog.seasonTitle().toStdString()}, {"drops", std::move(drops)}};
}

int refresh(CommandContext& ctx, const QUrl& endpoint) {
  // The network layer needs an event loop; a command-line process has no GUI, so a core
  // application is enough.
  static int argc = 1;
  static char name[] = "nimbrel-kit";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  if (!QCoreApplication::instance()) app.emplace(argc, argv);

  NimbrelLiveOpsCatalog catalog;
  QEventLoop loop;
  std::optional<NimbrelLiveOpsCatalog::RefreshOutcome> outcome;
  QString detail;
  QObject::connect(&catalog, &NimbrelLiveOpsCatalog::refreshFinished, &loop,
                   [&](NimbrelLiveOpsCatalog::RefreshOutcome o, const QString& d) {
                     outcome = o;
                     detail = d;
                     loop.quit();
                   });
  catalog.refreshFromCloudflare(endpoint);
  if (!outcome) loop.exec();

  if (outcome != NimbrelLiveOpsCatalog::RefreshOutcome::applied) {
    ctx.err << "nimbrel-kit liveops: refresh from " << endpoint.toDisplayString().toStdString()
            << " failed: " << detail.toStdString() << "; the catalog keeps its built-in season\n";
    return 1;
  }
  printJson(ctx.out, catalogJson(catalog));
  return 0;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1 || args.positional()[0] != "refresh") {
    ctx.err << kUsage;
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }
  QUrl endpoint = NimbrelLiveOpsCatalog::defaultEndpoint();
  if (const auto text = args.value("--endpoint")) {
    endpoint = QUrl(QString::fromStdString(*text), QUrl::StrictMode);
    const QString scheme = endpoint.scheme();
    if (!endpoint.isValid() || (scheme != "http" && scheme != "https") || endpoint.host().isEmpty()) {
      ctx.err << "nimbrel-kit liveops: --endpoint must be an http:// or https:// URL, such as "
                 "http://127.0.0.1:8080/api/liveops-catalog.json\n";
      return 1;
    }
  }
  return refresh(ctx, endpoint);
}

const CommandRegistration reg{"liveops",
                              "refresh [--endpoint URL]   fetch the catalog once and print it; URL is the "
                              "catalog document (default: the hub's /api/liveops-catalog.json)",
                              &run};

}  // namespace
}  // namespace nimbrel::cli
