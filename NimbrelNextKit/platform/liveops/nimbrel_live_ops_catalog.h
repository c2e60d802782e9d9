// The process-wide live-ops catalog the ecosystem hub shows: it starts with the built-in season
// and replaces it when the hub endpoint serves a good, non-empty catalog. Main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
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
  // A refresh that has not delivered its whole answer by then is abandoned, however steadily the
  // bytes trickle in; a body over NimbrelLiveOpsCatalogData::kMaxPayloadBytes is abandoned as
  // soon as the count passes the cap.
  static constexpr int kRefreshDeadlineMs = 4000;
  // Most bytes the network layer holds for a reply before the catalog has taken them: it stops
  // reading from the connection until they are taken, so a fast sender cannot pile data up.
  static constexpr qint64 kReadBufferBytes = 64 * 1024;

  // How a refresh ended. Only `applied` changes the catalog; every other outcome leaves it as it
  // was.
  enum class RefreshOutcome {
    applied,
    transferFailed,  // no connection, refused, reset, TLS failure, cut off mid-body
    timedOut,        // no complete answer within kRefreshDeadlineMs
    tooLarge,        // a body over the payload cap
    notOk,           // not an HTTP answer, or a status other than 200
    undecodable,     // a 200 body that is not a catalog document
    noDrops,         // a catalog document with an empty drop list
    cancelled,       // cancelRefresh() ended it; whatever had arrived is discarded
  };
  Q_ENUM(RefreshOutcome)

  explicit NimbrelLiveOpsCatalog(QObject* parent = nullptr);

  static NimbrelLiveOpsCatalog& shared();
  static QUrl defaultEndpoint();

  QString seasonTitle() const { return seasonTitle_; }
  const std::vector<LiveOpsFeaturedDrop>& drops() const { return drops_; }
  QVariantList dropsForDisplay() const;

  // Starts one GET of `endpoint` and returns at once with the refresh's number (never 0). Only a
  // 200 answer whose body decodes to a catalog with at least one drop replaces the season; every
  // failure leaves it as it was.
  Q_INVOKABLE quint64 refreshFromCloudflare(const QUrl& endpoint);
  // Abandons a running refresh: its transfer is aborted and its result discarded, and it finishes
  // with `cancelled`. A refresh that has already finished, or an unknown number, is left alone.
  Q_INVOKABLE void cancelRefresh(quint64 refreshId);
  bool isRefreshing(quint64 refreshId) const { return running_.contains(refreshId); }

 signals:
  void seasonTitleChanged();
  void dropsChanged();
  // Emitted once per refresh when it has ended, whether or not it changed anything. `detail`
  // says in words why a refresh did not apply (empty when it did); the hub shows none of it.
  void refreshFinished(nimbrel::NimbrelLiveOpsCatalog::RefreshOutcome outcome, const QString& detail,
                       quint64 refreshId);

 private:
  void apply(LiveOpsCatalogPayload payload);

  QNetworkAccessManager* network_;
  // The refreshes still running, each with the action that stops it with a given outcome.
  QHash<quint64, std::function<void(RefreshOutcome, QString)>> running_;
  quint64 lastRefreshId_ = 0;
  QString seasonTitle_;
  std::vector<LiveOpsFeaturedDrop> drops_;
};

}  // namespace nimbrel
