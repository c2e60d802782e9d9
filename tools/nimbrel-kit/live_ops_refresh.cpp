/*
 * Turns the catalog's signal-driven refresh into a blocking call and converts live-ops records to
 * JSON arrays. An application object must exist before the refresh, since the wait runs a Qt event
 * loop; the scope class supplies one if needed. The JSON functions are independent of that and
 * only read the vectors they are given.
 */
#include "live_ops_refresh.h"

#include <QEventLoop>

namespace nimbrel::cli {

CoreApplicationScope::CoreApplicationScope() {
  static int argc = 1;
  static char name[] = "nimbrel-kit";
  static char* argv[] = {name, nullptr};
  // When an application already exists app_ stays empty, so ending this scope leaves that
  // application running.
  if (!QCoreApplication::instance()) app_.emplace(argc, argv);
}

CatalogRefreshResult refreshCatalogAndWait(NimbrelLiveOpsCatalog& catalog, const QUrl& endpoint) {
  QEventLoop loop;
  std::optional<CatalogRefreshResult> result;
  const auto connection =
      QObject::connect(&catalog, &NimbrelLiveOpsCatalog::refreshFinished, &loop,
                       [&](NimbrelLiveOpsCatalog::RefreshOutcome outcome, const QString& detail) {
                         result = CatalogRefreshResult{outcome, detail};
                         loop.quit();
                       });
  catalog.refreshFromCloudflare(endpoint);
  // If the signal arrived during the call above, quit() had no running loop to stop, and entering
  // exec() now would wait for a signal already gone.
  if (!result) loop.exec();
  // The handler refers to locals of this call, while the catalog outlives it and may refresh
  // again.
  QObject::disconnect(connection);
  return *result;
}

nlohmann::json contractsJson(const std::vector<DailyStudioContract>& contracts) {
  // An explicit array makes an empty input print as [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : contracts) {
    list.push_back({{"id", c.id},
                    {"title", c.title},
                    {"rewardPoints", c.rewardPoints},
                    {"seedID", c.seedID},
                    {"completed", c.completed}});
  }
  return list;
}

nlohmann::json dropsJson(const std::vector<LiveOpsFeaturedDrop>& drops) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& d : drops) {
    list.push_back({{"id", d.id},
                    {"title", d.title},
                    {"subtitle", d.subtitle},
                    {"badge", d.badge},
                    {"presetKey", d.presetKey},
                    {"priceLabel", d.priceLabel}});
  }
  return list;
}

nlohmann::json portalsJson(const std::vector<EcosystemPortalDestination>& portals) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : portals) {
    // nlohmann::json sorts object keys by name, so accentHex prints first whatever the order here.
    list.push_back({{"id", p.id},
                    {"title", p.title},
                    {"doorwayPitch", p.doorwayPitch},
                    {"icon", p.icon},
                    {"accentHex", p.accentHex},
                    {"urlScheme", p.urlScheme},
                    {"webPreviewURL", p.webPreviewURL}});
  }
  return list;
}

}  // namespace nimbrel::cli
