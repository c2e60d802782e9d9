/*
 * Records a visit of the current app once, at construction, and turns the merged profile into a
 * snapshot that stays fixed for the life of the model. The constructor copies the snapshot's
 * rewards and cards into variant maps for QML, while the caption and openCard read the snapshot
 * itself, so the graph is not consulted again afterwards.
 */
#include "platform/portfolio/nimbrel_studio_pass_model.h"

#include <QVariantMap>

#include "platform/util/https_link_opener.h"

namespace nimbrel {

namespace {

QString qs(std::string_view text) {
  // A string_view need not end in a null character, so the length is passed explicitly.
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The incoming copy of one visit: the app's raw value in visitedApps, nothing else.
NimbrelStudioProfile visitOf(NimbrelAppID app) {
  NimbrelStudioProfile profile = NimbrelStudioProfile::fresh(nowEpochSec());
  profile.visitedApps.insert(std::string(rawValue(app)));
  return profile;
}

}  // namespace

// The snapshot comes from the profile mergeAndSave returns, not from a later read, so it includes
// this visit even if a store could not be written.
NimbrelStudioPassModel::NimbrelStudioPassModel(NimbrelAppID currentApp, NimbrelPortfolioGraph& graph,
                                               QObject* parent)
    : QObject(parent),
      app_(currentApp),
      snapshot_(NimbrelPortfolioGraph::evaluate(graph.mergeAndSave(visitOf(currentApp)), currentApp)) {
  for (const auto& r : snapshot_.rewards) {
    rewards_.push_back(QVariantMap{{"id", QString::fromStdString(r.id)},
                                   {"rewardTitle", QString::fromStdString(r.rewardTitle)},
                                   {"requirementText", QString::fromStdString(r.requirementText)},
                                   {"isUnlocked", r.isUnlocked},
                                   {"targetAppName", qs(displayName(r.targetApp))}});
  }
  // Cards keep the snapshot's order because openCard uses the same index to look the card up in
  // snapshot_.discoveryCards.
  for (const auto& c : snapshot_.discoveryCards) {
    cards_.push_back(QVariantMap{{"id", QString::fromStdString(c.id)},
                                 {"appName", qs(displayName(c.app))},
                                 {"iconSymbol", qs(iconSymbol(c.app))},
                                 {"perkSubtitle", QString::fromStdString(c.perkSubtitle)},
                                 {"appStoreURL", QString::fromStdString(c.appStoreURL)}});
  }
}

QString NimbrelStudioPassModel::currentApp() const {
  return qs(rawValue(app_));
}

QString NimbrelStudioPassModel::headerCaption() const {
  return QStringLiteral(
             "%1 of %2 cross-app studio finishes unlocked via private iCloud Sync. Zero ads, zero "
             "tracking.")
      .arg(snapshot_.unlockedCount)
      .arg(snapshot_.rewards.size());
}

bool NimbrelStudioPassModel::openCard(int index) const {
  // The negative test must come before the cast, which would turn -1 into a huge unsigned value.
  // With three cards, indices 0 to 2 pass.
  if (index < 0 || std::size_t(index) >= snapshot_.discoveryCards.size()) return false;
  return HttpsLinkOpener::open(
      QString::fromStdString(snapshot_.discoveryCards[std::size_t(index)].appStoreURL));
}

}  // namespace nimbrel
