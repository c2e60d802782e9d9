#include "platform/liveops/nimbrel_live_ops_catalog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace {

using nimbrel::NimbrelLiveOpsCatalog;

// A one-route HTTP server on 127.0.0.1 that answers every request with the configured reply.
class CatalogServer {
 public:
  struct Reply {
    int status = 200;
    QByteArray body;
    bool silent = false;  // accept the connection and never answer
  };

  CatalogServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n") || reply_.silent) return;
          ++requests_;
          QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + " Status\r\n" +
                            "Content-Type: application/json\r\nConnection: close\r\n" +
                            "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n\r\n";
          socket->write(head + reply_.body);
          socket->disconnectFromHost();
        });
      }
    });
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
  }

  void set(Reply reply) {
    reply_ = std::move(reply);
    request_.clear();
  }
  QUrl url() const {
    return QUrl(QString("http://127.0.0.1:%1/api/liveops-catalog.json").arg(server_.serverPort()));
  }
  int requests() const { return requests_; }

 private:
  QTcpServer server_;
  Reply reply_;
  QByteArray request_;
  int requests_ = 0;
};

// Runs one refresh to its end and returns whether it replaced the catalog.
bool refresh(NimbrelLiveOpsCatalog& catalog, const QUrl& url) {
  QSignalSpy finished(&catalog, &NimbrelLiveOpsCatalog::refreshFinished);
  catalog.refreshFromCloudflare(url);
  EXPECT_TRUE(finished.wait(10000));
  return !finished.isEmpty() && finished.first().first().toBool();
}

const QByteArray kTwoDrops =
    R"({"schemaVersion":2,"seasonTitle":"Spring Thaw","extra":true,"drops":[)"
    R"({"id":"a","title":"Alpha","subtitle":"s1","badge":"NEW","presetKey":"pa","priceLabel":"Free"},)"
    R"({"id":"b","title":"Beta","subtitle":"s2","badge":"HOT","presetKey":"pb","priceLabel":"Pass"}]})";

void expectBuiltIn(const NimbrelLiveOpsCatalog& catalog) {
  EXPECT_EQ(catalog.seasonTitle(), "Winter Studio Collection");
  ASSERT_EQ(catalog.drops().size(), 3u);
  EXPECT_EQ(catalog.drops()[0].id, "drop_nordic_oak");
  EXPECT_EQ(catalog.drops()[2].id, "drop_festival_cyan");
}

TEST(NimbrelLiveOpsCatalog, ValidPayloadReplacesSeasonInServedOrder) {
  CatalogServer server;
  server.set({200, kTwoDrops});
  NimbrelLiveOpsCatalog catalog;
  QSignalSpy titleChanged(&catalog, &NimbrelLiveOpsCatalog::seasonTitleChanged);
  ASSERT_TRUE(refresh(catalog, server.url()));
  EXPECT_EQ(catalog.seasonTitle(), "Spring Thaw");
  ASSERT_EQ(catalog.drops().size(), 2u);
  EXPECT_EQ(catalog.drops()[0].title, "Alpha");
  EXPECT_EQ(catalog.drops()[1].priceLabel, "Pass");
  EXPECT_EQ(titleChanged.size(), 1);
  EXPECT_EQ(catalog.dropsForDisplay().at(1).toMap().value("badge").toString(), "HOT");
}

TEST(NimbrelLiveOpsCatalog, FailedRefreshesKeepTheCatalog) {
  const QByteArray missingPrice =
      R"({"schemaVersion":1,"seasonTitle":"X","drops":[{"id":"a","title":"t","subtitle":"s","badge":"b","presetKey":"p"}]})";
  const QByteArray emptyDrops = R"({"schemaVersion":1,"seasonTitle":"New Title","drops":[]})";
  // A catalog that would be good but for its size.
  const QByteArray oversized =
      QByteArray(R"({"pad":")") + QByteArray(1024 * 1024, 'x') + "\"," + kTwoDrops.mid(1);
  const struct {
    const char* name;
    CatalogServer::Reply reply;
  } cases[] = {
      {"empty drop list, even with a new title", {200, emptyDrops}},
      {"a drop without priceLabel", {200, missingPrice}},
      {"not modified with a valid body", {304, kTwoDrops}},
      {"server error with a valid body", {500, kTwoDrops}},
      {"not JSON", {200, "<html>maintenance</html>"}},
      {"body over the size cap", {200, oversized}},
  };
  CatalogServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set(c.reply);
    NimbrelLiveOpsCatalog catalog;
    EXPECT_FALSE(refresh(catalog, server.url()));
    expectBuiltIn(catalog);
  }
}

TEST(NimbrelLiveOpsCatalog, UnreachableEndpointKeepsBuiltInSeason) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();  // nothing listens there now
  NimbrelLiveOpsCatalog catalog;
  EXPECT_FALSE(refresh(catalog, QUrl(QString("http://127.0.0.1:%1/x.json").arg(port))));
  expectBuiltIn(catalog);
}

TEST(NimbrelLiveOpsCatalog, SilentServerTimesOutAfterFourSeconds) {
  CatalogServer server;
  server.set({200, kTwoDrops, /*silent=*/true});
  NimbrelLiveOpsCatalog catalog;
  EXPECT_FALSE(refresh(catalog, server.url()));
  expectBuiltIn(catalog);
}

TEST(NimbrelLiveOpsCatalog, LaterSuccessReplacesEarlierOneAndFailureKeepsIt) {
  CatalogServer server;
  NimbrelLiveOpsCatalog catalog;
  server.set({200, kTwoDrops});
  ASSERT_TRUE(refresh(catalog, server.url()));
  server.set({500, ""});
  EXPECT_FALSE(refresh(catalog, server.url()));
  EXPECT_EQ(catalog.seasonTitle(), "Spring Thaw");
  EXPECT_EQ(catalog.drops().size(), 2u);
}

TEST(NimbrelLiveOpsCatalog, DefaultEndpointFollowsTheHubSetting) {
  EXPECT_TRUE(NimbrelLiveOpsCatalog::defaultEndpoint().toString().endsWith("/api/liveops-catalog.json"));
  EXPECT_EQ(NimbrelLiveOpsCatalog::defaultEndpoint().scheme(), "https");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
