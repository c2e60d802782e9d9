#include "platform/liveops/nimbrel_live_ops_catalog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

namespace nimbrel {

NimbrelLiveOpsCatalog::NimbrelLiveOpsCatalog(QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      seasonTitle_(QString::fromUtf8(NimbrelLiveOpsCatalogData::kBuiltInSeasonTitle.data(),
                                     qsizetype(NimbrelLiveOpsCatalogData::kBuiltInSeasonTitle.size()))),
      drops_(NimbrelLiveOpsCatalogData::builtInDrops()) {}

NimbrelLiveOpsCatalog& NimbrelLiveOpsCatalog::shared() {
  static NimbrelLiveOpsCatalog* catalog = new NimbrelLiveOpsCatalog();
  return *catalog;
}

QUrl NimbrelLiveOpsCatalog::defaultEndpoint() {
  return QUrl(QString::fromStdString(NimbrelLiveOpsCatalogData::defaultEndpoint()));
}

QVariantList NimbrelLiveOpsCatalog::dropsForDisplay() const {
  QVariantList list;
  list.reserve(qsizetype(drops_.size()));
  for (const auto& d : drops_) {
    list.push_back(QVariantMap{{"id", QString::fromStdString(d.id)},
                               {"title", QString::fromStdString(d.title)},
                               {"subtitle", QString::fromStdString(d.subtitle)},
                               {"badge", QString::fromStdString(d.badge)},
                               {"presetKey", QString::fromStdString(d.presetKey)},
                               {"priceLabel", QString::fromStdString(d.priceLabel)}});
  }
  return list;
}

namespace {

using Outcome = NimbrelLiveOpsCatalog::RefreshOutcome;
constexpr qint64 kCap = qint64(NimbrelLiveOpsCatalogData::kMaxPayloadBytes);

// What one refresh has taken in so far, shared by the reply's handlers.
struct Transfer {
  QByteArray body;
  std::optional<Outcome> stopped;  // set when the catalog abandoned the reply itself
  QString detail;
};

QString tooLargeDetail() {
  return QStringLiteral("the answer is larger than the %1-byte cap").arg(kCap);
}

}  // namespace

quint64 NimbrelLiveOpsCatalog::refreshFromCloudflare(const QUrl& endpoint) {
  const quint64 id = ++lastRefreshId_;
  QNetworkRequest request(endpoint);
  // The body is asked for as it is, never compressed: a catalog is small, the cap then counts what
  // the server sends, and no compressed body can inflate in memory (Qt 6.4 also leaves a reply
  // with a bounded read buffer unfinished when its decompression fails).
  request.setRawHeader("Accept-Encoding", "identity");
  QNetworkReply* reply = network_->get(request);
  reply->setReadBufferSize(kReadBufferBytes);
  auto transfer = std::make_shared<Transfer>();

  auto stop = [reply, transfer](Outcome outcome, QString detail) {
    if (transfer->stopped) return;
    transfer->stopped = outcome;
    transfer->detail = std::move(detail);
    if (!reply->isFinished()) reply->abort();
  };

  // One deadline for the whole refresh, from the request to the last byte.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  deadline->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  connect(deadline, &QTimer::timeout, reply, [stop] {
    stop(Outcome::timedOut, QStringLiteral("no complete answer within %1 s").arg(kRefreshDeadlineMs / 1000));
  });
  deadline->start(kRefreshDeadlineMs);

  // A body announced over the cap is refused before any of it is read.
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kCap) stop(Outcome::tooLarge, tooLargeDetail());
  });

  // Bytes are taken as they arrive and counted, so a chunked or unannounced body is refused once
  // it passes the cap: the catalog holds at most the cap, the network layer one read buffer.
  auto take = [reply, transfer, stop] {
    while (!transfer->stopped && reply->bytesAvailable() > 0) {
      const QByteArray piece = reply->read(kReadBufferBytes);
      if (piece.isEmpty()) break;
      if (transfer->body.size() + piece.size() > kCap) {
        stop(Outcome::tooLarge, tooLargeDetail());
        return;
      }
      transfer->body += piece;
    }
  };
  connect(reply, &QNetworkReply::readyRead, reply, take);
  running_.insert(id, stop);

  connect(reply, &QNetworkReply::finished, this, [this, id, reply, transfer, take] {
    running_.remove(id);
    reply->deleteLater();
    take();
    const auto [outcome, detail] = [&]() -> std::pair<Outcome, QString> {
      if (transfer->stopped) return {*transfer->stopped, transfer->detail};
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError) return {Outcome::transferFailed, reply->errorString()};
        return {Outcome::notOk, QStringLiteral("the answer is not an HTTP response")};
      }
      if (status.toInt() != 200) {
        return {Outcome::notOk, QStringLiteral("the server answered HTTP %1, not 200").arg(status.toInt())};
      }
      if (reply->error() != QNetworkReply::NoError) return {Outcome::transferFailed, reply->errorString()};
      auto payload = NimbrelLiveOpsCatalogData::decodePayload(
          std::string_view(transfer->body.constData(), size_t(transfer->body.size())));
      if (!payload) {
        return {Outcome::undecodable, QStringLiteral("the answer is not a live-ops catalog document")};
      }
      if (payload->drops.empty()) return {Outcome::noDrops, QStringLiteral("the catalog has no drops")};
      apply(std::move(*payload));
      return {Outcome::applied, QString()};
    }();
    emit refreshFinished(outcome, detail, id);
  });
  return id;
}

void NimbrelLiveOpsCatalog::cancelRefresh(quint64 refreshId) {
  // Copied out first: stopping aborts the reply, whose finished handler removes the entry.
  const auto stop = running_.value(refreshId);
  if (stop) stop(Outcome::cancelled, QStringLiteral("the refresh was cancelled"));
}

void NimbrelLiveOpsCatalog::apply(LiveOpsCatalogPayload payload) {
  const QString title = QString::fromStdString(payload.seasonTitle);
  if (title != seasonTitle_) {
    seasonTitle_ = title;
    emit seasonTitleChanged();
  }
  if (payload.drops != drops_) {
    drops_ = std::move(payload.drops);
    emit dropsChanged();
  }
}

}  // namespace nimbrel
