/*
 * Joins a live-ops catalog, the daily contract engine and the portal list into one sheet's state.
 * show() draws the contracts and starts a catalog refresh, whose id is kept in refreshId_ until it
 * finishes, is cancelled by hide() or is replaced by another show(). Season and drop changes are
 * passed straight on from the catalog, which this object points to but does not own, so the
 * catalog must outlive it.
 */
#include "platform/liveops/nimbrel_ecosystem_hub_model.h"

#include <QUrl>
#include <QVariantMap>

#include "core/liveops/ecosystem_portals.h"
#include "core/liveops/nimbrel_daily_challenge_seed.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/util/https_link_opener.h"

namespace nimbrel {

namespace {

QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

NimbrelEcosystemHubModel::NimbrelEcosystemHubModel(QObject* parent)
    : NimbrelEcosystemHubModel(NimbrelLiveOpsCatalog::shared(), parent) {}

NimbrelEcosystemHubModel::NimbrelEcosystemHubModel(NimbrelLiveOpsCatalog& catalog, QObject* parent)
    : QObject(parent), catalog_(&catalog), clock_([] { return std::chrono::system_clock::now(); }) {
  connect(catalog_, &NimbrelLiveOpsCatalog::seasonTitleChanged, this,
          &NimbrelEcosystemHubModel::seasonChanged);
  connect(catalog_, &NimbrelLiveOpsCatalog::dropsChanged, this, &NimbrelEcosystemHubModel::dropsChanged);
  connect(catalog_, &NimbrelLiveOpsCatalog::refreshFinished, this,
          [this](NimbrelLiveOpsCatalog::RefreshOutcome, const QString&, quint64 id) {
            // Other users of the catalog, or an earlier showing, may have started the refresh that
            // finished. Only the id of the current one clears the refreshing state.
            if (id == refreshId_) setRefreshId(0);
          });
}

NimbrelEcosystemHubModel::~NimbrelEcosystemHubModel() {
  // Disconnected before the cancel, so that no signal the catalog emits from here on reaches an
  // object being destroyed.
  disconnect(catalog_, nullptr, this, nullptr);
  if (refreshId_ != 0) catalog_->cancelRefresh(refreshId_);
}

QString NimbrelEcosystemHubModel::currentApp() const {
  return qs(rawValue(app_));
}

void NimbrelEcosystemHubModel::setCurrentApp(const QString& text) {
  const auto app = appIDFromRawValue(text.toStdString());
  if (!app || *app == app_) return;
  // Contracts already drawn stay as they are; the new app takes effect at the next show().
  app_ = *app;
  emit currentAppChanged();
}

void NimbrelEcosystemHubModel::setClock(Clock clock) {
  // An empty function is ignored and the clock in use stays, so show() can call clock_ without a
  // check.
  if (clock) clock_ = std::move(clock);
}

QString NimbrelEcosystemHubModel::contractsHeader() const {
  // Before the first show() the seed is empty and the header ends after the separator.
  return QStringLiteral("Daily Studio Contracts · ") + seedID_;
}

QString NimbrelEcosystemHubModel::dropsHeader() const {
  return QStringLiteral("Seasonal LiveOps Drops · ") + catalog_->seasonTitle();
}

QVariantList NimbrelEcosystemHubModel::contractsForDisplay() const {
  QVariantList list;
  for (const auto& c : contracts_) {
    list.push_back(QVariantMap{{"id", QString::fromStdString(c.id)},
                               {"title", QString::fromStdString(c.title)},
                               {"rewardPoints", qint64(c.rewardPoints)},
                               {"rewardText", QStringLiteral("+%1 XP").arg(c.rewardPoints)},
                               {"completed", c.completed}});
  }
  return list;
}

QVariantList NimbrelEcosystemHubModel::portals() const {
  QVariantList list;
  for (const auto& p : NimbrelEcosystemPortals::allDestinations()) {
    const QString preview = QString::fromStdString(p.webPreviewURL);
    const QUrl parsed(preview, QUrl::StrictMode);
    list.push_back(QVariantMap{{"id", QString::fromStdString(p.id)},
                               {"title", QString::fromStdString(p.title)},
                               {"doorwayPitch", QString::fromStdString(p.doorwayPitch)},
                               {"icon", QString::fromStdString(p.icon)},
                               {"webPreviewURL", preview},
                               {"hasPreview", parsed.isValid() && !parsed.isRelative()}});
  }
  return list;
}

void NimbrelEcosystemHubModel::show() {
  if (refreshId_ != 0) catalog_->cancelRefresh(refreshId_);
  // The clock is read once for both the seed and the contracts. Two readings on either side of a
  // UTC midnight could put one day in the header and another day's contracts below it.
  const auto now = clock_();
  seedID_ = QString::fromStdString(NimbrelDailyChallengeSeed::todaySeedID(now));
  contracts_ = NimbrelDailyContractEngine::contractsForToday(app_, now);
  emit contractsChanged();
  if (!shown_) {
    shown_ = true;
    emit shownChanged();
  }
  // When a refresh was already running, the new id replaces the old one without passing through 0
  // here, so this step leaves the refreshing property true and emits nothing.
  setRefreshId(catalog_->refreshFromCloudflare(NimbrelLiveOpsCatalog::defaultEndpoint()));
}

void NimbrelEcosystemHubModel::hide() {
  if (refreshId_ != 0) catalog_->cancelRefresh(refreshId_);
  // Forgetting the id also means that a late finish of the cancelled refresh no longer matches and
  // changes nothing.
  setRefreshId(0);
  if (shown_) {
    shown_ = false;
    emit shownChanged();
  }
}

void NimbrelEcosystemHubModel::toggleContract(int index) {
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned value.
  if (index < 0 || std::size_t(index) >= contracts_.size()) return;
  contracts_[std::size_t(index)].completed = !contracts_[std::size_t(index)].completed;
  NimbrelSoundFab3Foley::shared().play(SoundFab3FoleyCue::uiGlassConfirm,
                                       NimbrelHapticSignature::successChime);
  emit contractsChanged();
}

bool NimbrelEcosystemHubModel::openPortal(int index) {
  // The index counts in the same order as portals(), since both walk this list.
  const auto& all = NimbrelEcosystemPortals::allDestinations();
  if (index < 0 || std::size_t(index) >= all.size()) return false;
  return HttpsLinkOpener::open(QString::fromStdString(all[std::size_t(index)].webPreviewURL));
}

void NimbrelEcosystemHubModel::setRefreshId(quint64 id) {
  // Only a change between idle and running is signalled: 0 to 9 and 9 to 0 emit, 7 to 9 does not.
  // The id is stored before the signal, so a handler that reads isRefreshing() sees the new state.
  const bool was = refreshId_ != 0;
  refreshId_ = id;
  if (was != (id != 0)) emit refreshingChanged();
}

}  // namespace nimbrel
