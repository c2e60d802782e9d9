// One live-ops catalog refresh run to its end from the command line, and the JSON forms of the
// live-ops records that the liveops, contracts and hub commands print.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/liveops/ecosystem_portals.h"
#include "core/liveops/nimbrel_daily_contract_engine.h"
#include "platform/liveops/nimbrel_live_ops_catalog.h"

namespace nimbrel::cli {

// The network layer needs an event loop; a command-line process has no GUI, so a core
// application is enough. Makes one for the scope's lifetime unless the process already has one.
// Declare it before any catalog so that the catalog goes first.
class CoreApplicationScope {
 public:
  CoreApplicationScope();

 private:
  std::optional<QCoreApplication> app_;
};

struct CatalogRefreshResult {
  NimbrelLiveOpsCatalog::RefreshOutcome outcome;
  QString detail;  // why it did not apply; empty when it did
};

// Refreshes `catalog` from `endpoint` and waits for the refresh to end (at most the catalog's
// deadline). Needs a CoreApplicationScope (or an application) alive.
CatalogRefreshResult refreshCatalogAndWait(NimbrelLiveOpsCatalog& catalog, const QUrl& endpoint);

nlohmann::json contractsJson(const std::vector<DailyStudioContract>& contracts);
nlohmann::json dropsJson(const std::vector<LiveOpsFeaturedDrop>& drops);
nlohmann::json portalsJson(const std::vector<EcosystemPortalDestination>& portals);

}  // namespace nimbrel::cli
