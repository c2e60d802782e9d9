// What the studio pass sheet shows: made once per opening, it merges a visit of the current app
// into the studio profile (which persists it and may unlock rewards) and keeps the snapshot of
// the merged profile, unchanged while the sheet is open. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include "core/portfolio/cross_app_rewards.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"

namespace nimbrel {

class NimbrelStudioPassModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString currentApp READ currentApp CONSTANT)
  Q_PROPERTY(int unlockedCount READ unlockedCount CONSTANT)
  Q_PROPERTY(int rewardCount READ rewardCount CONSTANT)
  // "<unlocked> of <rewards> cross-app studio finishes unlocked via private iCloud Sync. ..."
  Q_PROPERTY(QString headerCaption READ headerCaption CONSTANT)
  // Each reward as a map: id, rewardTitle, requirementText, isUnlocked, targetAppName.
  Q_PROPERTY(QVariantList rewards READ rewards CONSTANT)
  // Each discovery card as a map: id, appName, iconSymbol, perkSubtitle, appStoreURL.
  Q_PROPERTY(QVariantList discoveryCards READ discoveryCards CONSTANT)

 public:
  // Merges one visit of `currentApp` through `graph` now, before anything can draw the sheet.
  explicit NimbrelStudioPassModel(NimbrelAppID currentApp,
                                  NimbrelPortfolioGraph& graph = NimbrelPortfolioGraph::shared(),
                                  QObject* parent = nullptr);

  const PortfolioGraphSnapshot& snapshot() const { return snapshot_; }

  QString currentApp() const;
  int unlockedCount() const { return int(snapshot_.unlockedCount); }
  int rewardCount() const { return int(snapshot_.rewards.size()); }
  QString headerCaption() const;
  QVariantList rewards() const { return rewards_; }
  QVariantList discoveryCards() const { return cards_; }

  // Opens the card's store page in the browser (https only). False when nothing was opened.
  Q_INVOKABLE bool openCard(int index) const;

 private:
  NimbrelAppID app_;
  PortfolioGraphSnapshot snapshot_;
  QVariantList rewards_;
  QVariantList cards_;
};

}  // namespace nimbrel
