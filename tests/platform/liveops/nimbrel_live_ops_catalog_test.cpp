#include "platform/liveops/nimbrel_live_ops_catalog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <cstring>
#include <functional>
#include <vector>

#include "catalog_http_server.h"

namespace {

using nimbrel::NimbrelLiveOpsCatalog;
using Outcome = NimbrelLiveOpsCatalog::RefreshOutcome;
using nimbrel::testing::CatalogServer;

// Runs one refresh to its end and returns how it ended.
Outcome refresh(NimbrelLiveOpsCatalog& catalog, const QUrl& url) {
  QSignalSpy finished(&catalog, &NimbrelLiveOpsCatalog::refreshFinished);
  const quint64 id = catalog.refreshFromCloudflare(url);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(catalog.isRefreshing(id));
  EXPECT_TRUE(finished.wait(10000));
  EXPECT_EQ(finished.size(), 1);
  if (finished.isEmpty()) return Outcome::transferFailed;
  EXPECT_EQ(finished.first().at(2).toULongLong(), id);
  EXPECT_FALSE(catalog.isRefreshing(id));
  const auto outcome = finished.first().at(0).value<Outcome>();
  EXPECT_EQ(finished.first().at(1).toString().isEmpty(), outcome == Outcome::applied);
  return outcome;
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
  ASSERT_EQ(refresh(catalog, server.url()), Outcome::applied);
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
    Outcome outcome;
  } cases[] = {
      {"empty drop list, even with a new title", {200, emptyDrops}, Outcome::noDrops},
      {"a drop without priceLabel", {200, missingPrice}, Outcome::undecodable},
      {"not modified with a valid body", {304, kTwoDrops}, Outcome::notOk},
      {"server error with a valid body", {500, kTwoDrops}, Outcome::notOk},
      {"not JSON", {200, "<html>maintenance</html>"}, Outcome::undecodable},
      {"body over the size cap", {200, oversized}, Outcome::tooLarge},
      {"silent server", {200, kTwoDrops, CatalogServer::Mode::silent}, Outcome::timedOut},
  };
  CatalogServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set(c.reply);
    NimbrelLiveOpsCatalog catalog;
    EXPECT_EQ(refresh(catalog, server.url()), c.outcome);
    expectBuiltIn(catalog);
  }
}

// 64 MiB of zeros as a zlib stream of about 290 KiB, built without holding the 64 MiB.
QByteArray deflatedZeros() {
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<Bytef> zeros(1 << 20, 0);
  QByteArray out;
  char buffer[1 << 16];
  for (int block = 0; block < 64; ++block) {
    z.next_in = zeros.data();
    z.avail_in = uInt(zeros.size());
    const int flush = block == 63 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A server that compresses its answer though the refresh asked for it as it is: the body is taken
// as sent (under the cap, and not a catalog) rather than inflated, and the refresh ends at once.
TEST(NimbrelLiveOpsCatalog, CompressedBodyIsNeverInflated) {
  CatalogServer server;
  server.set({200, deflatedZeros(), CatalogServer::Mode::answer, "Content-Encoding: deflate\r\n"});
  NimbrelLiveOpsCatalog catalog;
  EXPECT_EQ(refresh(catalog, server.url()), Outcome::undecodable);
  expectBuiltIn(catalog);
}

// A size line of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" the peak since the last reset.
qint64 residentKiB(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

// Bodies that never end, fast or slow, are cut off: the endless one as soon as it passes the cap,
// the dripping one at the deadline. The bounds are generous: they catch a refresh that hangs or
// buffers without limit, not a slow machine.
TEST(NimbrelLiveOpsCatalog, EndlessAndDrippingBodiesEndInTimeWithBoundedMemory) {
  const struct {
    const char* name;
    CatalogServer::Mode mode;
    Outcome outcome;
  } cases[] = {
      {"endless chunked body", CatalogServer::Mode::endlessChunked, Outcome::tooLarge},
      {"one byte a second", CatalogServer::Mode::drip, Outcome::timedOut},
  };
  CatalogServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set({200, kTwoDrops, c.mode});
    NimbrelLiveOpsCatalog catalog;
    // Writing 5 to clear_refs resets the peak to the current resident size.
    QFile clearRefs("/proc/self/clear_refs");
    ASSERT_TRUE(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
    clearRefs.close();
    const qint64 before = residentKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(refresh(catalog, server.url()), c.outcome);
    EXPECT_LT(clock.elapsed(), 8000);
    const qint64 growthKiB = residentKiB("VmHWM:") - before;
    EXPECT_LT(growthKiB, 32 * 1024) << "peak resident growth " << growthKiB << " KiB";
    expectBuiltIn(catalog);
  }
}

TEST(NimbrelLiveOpsCatalog, UnreachableEndpointKeepsBuiltInSeason) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();  // nothing listens there now
  NimbrelLiveOpsCatalog catalog;
  EXPECT_EQ(refresh(catalog, QUrl(QString("http://127.0.0.1:%1/x.json").arg(port))), Outcome::transferFailed);
  expectBuiltIn(catalog);
}

TEST(NimbrelLiveOpsCatalog, LaterSuccessReplacesEarlierOneAndFailureKeepsIt) {
  CatalogServer server;
  NimbrelLiveOpsCatalog catalog;
  server.set({200, kTwoDrops});
  ASSERT_EQ(refresh(catalog, server.url()), Outcome::applied);
  server.set({500, ""});
  EXPECT_EQ(refresh(catalog, server.url()), Outcome::notOk);
  EXPECT_EQ(catalog.seasonTitle(), "Spring Thaw");
  EXPECT_EQ(catalog.drops().size(), 2u);
}

// A cancelled refresh ends at once with `cancelled`, and the answer that would have replaced the
// season is discarded; other refreshes are not touched, and cancelling twice does nothing more.
TEST(NimbrelLiveOpsCatalog, CancelledRefreshEndsAtOnceAndItsAnswerIsDiscarded) {
  CatalogServer slow;
  slow.set({200, kTwoDrops, CatalogServer::Mode::delayed, {}, 2000});
  CatalogServer quick;
  quick.set({200, kTwoDrops});
  NimbrelLiveOpsCatalog catalog;
  QSignalSpy finished(&catalog, &NimbrelLiveOpsCatalog::refreshFinished);
  const quint64 cancelled = catalog.refreshFromCloudflare(slow.url());
  QTest::qWait(100);  // the request has gone out
  catalog.cancelRefresh(cancelled);
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(1000));
  }
  EXPECT_EQ(finished.first().at(0).value<Outcome>(), Outcome::cancelled);
  EXPECT_EQ(finished.first().at(2).toULongLong(), cancelled);
  catalog.cancelRefresh(cancelled);
  catalog.cancelRefresh(12345);
  QTest::qWait(2300);  // past the slow server's answer
  EXPECT_EQ(finished.size(), 1);
  expectBuiltIn(catalog);

  // A refresh that has finished is not undone by a late cancel.
  const quint64 applied = catalog.refreshFromCloudflare(quick.url());
  ASSERT_TRUE(finished.wait(5000));
  catalog.cancelRefresh(applied);
  EXPECT_EQ(finished.last().at(0).value<Outcome>(), Outcome::applied);
  EXPECT_EQ(catalog.seasonTitle(), "Spring Thaw");
}

TEST(NimbrelLiveOpsCatalog, DefaultEndpointFollowsTheHubSetting) {
  EXPECT_TRUE(NimbrelLiveOpsCatalog::defaultEndpoint().toString().endsWith("/api/liveops-catalog.json"));
  EXPECT_EQ(NimbrelLiveOpsCatalog::defaultEndpoint().scheme(), "https");
}

}  // namespace
