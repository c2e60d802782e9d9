// What the ecosystem hub sheet shows and does: today's three studio contracts (made afresh on
// each showing, ticked and unticked by the user with the confirm cue), the season's drops from
// the shared live-ops catalog (refreshed while the sheet is shown, the refresh cancelled when it
// closes), and the walk-in portals with their preview links. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <vector>

#include "core/liveops/nimbrel_daily_contract_engine.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "platform/liveops/nimbrel_live_ops_catalog.h"

namespace nimbrel {

class NimbrelEcosystemHubModel : public QObject {
  Q_OBJECT
  // The app whose contracts are drawn, by raw value; a text that is no app's raw value is ignored.
  Q_PROPERTY(QString currentApp READ currentApp WRITE setCurrentApp NOTIFY currentAppChanged)
  Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
  // The UTC day of the current showing, "yyyy-MM-dd" (empty before the first showing).
  Q_PROPERTY(QString seedID READ seedID NOTIFY contractsChanged)
  Q_PROPERTY(QString contractsHeader READ contractsHeader NOTIFY contractsChanged)
  // Each contract as a map: id, title, rewardPoints, rewardText ("+150 XP"), completed.
  Q_PROPERTY(QVariantList contracts READ contractsForDisplay NOTIFY contractsChanged)
  Q_PROPERTY(QString seasonTitle READ seasonTitle NOTIFY seasonChanged)
  Q_PROPERTY(QString dropsHeader READ dropsHeader NOTIFY seasonChanged)
  // Each drop as a map with the record's field names, in catalog order.
  Q_PROPERTY(QVariantList drops READ drops NOTIFY dropsChanged)
  // Each portal as a map: id, title, doorwayPitch, icon, webPreviewURL, hasPreview (true when the
  // preview text parses as a URL, which is when the sheet offers "Open").
  Q_PROPERTY(QVariantList portals READ portals CONSTANT)
  // True while the refresh started by the current showing is running.
  Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)

 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // On the shared catalog.
  explicit NimbrelEcosystemHubModel(QObject* parent = nullptr);
  explicit NimbrelEcosystemHubModel(NimbrelLiveOpsCatalog& catalog, QObject* parent = nullptr);
  ~NimbrelEcosystemHubModel() override;

  QString currentApp() const;
  void setCurrentApp(const QString& rawValue);
  NimbrelAppID currentAppID() const { return app_; }

  // The time "today" is taken from (the system clock by default), so a test can cross a UTC
  // midnight.
  void setClock(Clock clock);

  bool isShown() const { return shown_; }
  QString seedID() const { return seedID_; }
  QString contractsHeader() const;
  const std::vector<DailyStudioContract>& contracts() const { return contracts_; }
  QVariantList contractsForDisplay() const;
  QString seasonTitle() const { return catalog_->seasonTitle(); }
  QString dropsHeader() const;
  QVariantList drops() const { return catalog_->dropsForDisplay(); }
  QVariantList portals() const;
  bool isRefreshing() const { return refreshId_ != 0; }

  // A new showing: today's contracts, all uncompleted, and one refresh of the catalog from the
  // hub endpoint in force now. Showing again while shown starts a new showing.
  Q_INVOKABLE void show();
  // The sheet has closed: a refresh still running is cancelled and its result discarded. The
  // contracts' ticks are not kept anywhere.
  Q_INVOKABLE void hide();
  // Flips a contract's completed flag and plays the confirm cue. Out-of-range rows do nothing.
  Q_INVOKABLE void toggleContract(int index);
  // Opens the portal's web preview in the browser (https only). False when nothing was opened.
  Q_INVOKABLE bool openPortal(int index);

 signals:
  void currentAppChanged();
  void shownChanged();
  void contractsChanged();
  void seasonChanged();
  void dropsChanged();
  void refreshingChanged();

 private:
  void setRefreshId(quint64 id);

  NimbrelLiveOpsCatalog* catalog_;
  NimbrelAppID app_ = NimbrelAppID::tidewatch;
  Clock clock_;
  bool shown_ = false;
  QString seedID_;
  std::vector<DailyStudioContract> contracts_;
  quint64 refreshId_ = 0;  // the running refresh of this showing, 0 for none
};

}  // namespace nimbrel
