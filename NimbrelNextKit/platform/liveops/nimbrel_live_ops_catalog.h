// The process-wide live-ops catalog the ecosystem hub shows: it starts with the built-in season
// and replaces it when the hub endpoint serves a good, non-empty catalog. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <vector>

#include "core/liveops/live_ops_catalog_payload.h"

class QNetworkAccessManager;

namespace nimbrel {

class NimbrelLiveOpsCatalog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString seasonTitle READ seasonTitle NOTIFY seasonTitleChanged)
  // Each drop as a map with the record's field names, for the hub sheet.
  Q_PROPERTY(QVariantList drops READ dropsForDisplay NOTIFY dropsChanged)

 public:
  // Transfers that take longer are abandoned; so are bodies over the payload cap.
  static constexpr int kTransferTimeoutMs = 4000;

  explicit NimbrelLiveOpsCatalog(QObject* parent = nullptr);

  static NimbrelLiveOpsCatalog& shared();
  static QUrl defaultEndpoint();

  QString seasonTitle() const { return seasonTitle_; }
  const std::vector<LiveOpsFeaturedDrop>& drops() const { return drops_; }
  QVariantList dropsForDisplay() const;

  // Starts one GET of `endpoint` and returns at once. Only a 200 answer whose body decodes to a
  // catalog with at least one drop replaces the season; every failure leaves it as it was.
  Q_INVOKABLE void refreshFromCloudflare(const QUrl& endpoint);

 signals:
  void seasonTitleChanged();
  void dropsChanged();
  // Emitted when a refresh has ended, whether or not it changed anything.
  void refreshFinished(bool applied);

 private:
  void apply(LiveOpsCatalogPayload payload);

  QNetworkAccessManager* network_;
  QString seasonTitle_;
  std::vector<LiveOpsFeaturedDrop> drops_;
};

}  // namespace nimbrel
