#include "platform/liveops/nimbrel_live_ops_catalog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariantMap>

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

void NimbrelLiveOpsCatalog::refreshFromCloudflare(const QUrl& endpoint) {
  QNetworkRequest request(endpoint);
  request.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = network_->get(request);

  // Refuse oversized bodies as soon as they announce or exceed the cap, before buffering them.
  auto tooLarge = [reply] {
    const qint64 cap = qint64(NimbrelLiveOpsCatalogData::kMaxPayloadBytes);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return (length.isValid() && length.toLongLong() > cap) || reply->bytesAvailable() > cap;
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
    if (tooLarge()) reply->abort();
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, tooLarge] {
    if (tooLarge()) reply->abort();
  });

  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    bool applied = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
      const QByteArray body = reply->readAll();
      auto payload =
          NimbrelLiveOpsCatalogData::decodePayload(std::string_view(body.constData(), size_t(body.size())));
      if (payload && !payload->drops.empty()) {
        apply(std::move(*payload));
        applied = true;
      }
    }
    emit refreshFinished(applied);
  });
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
