/*
 * Runs two UDP matches against each other on loopback, each attached to its own session, and
 * checks what the receiving side counts, stores and interpolates. A packet starts as a session's
 * broadcast, or as raw bytes handed to a match, and passes through the peer's socket into that
 * peer's session and its interpolator. Both sockets are bound first, then given each other's ports
 * as peers, then attached. Checks that a datagram was dropped rest on a later marker packet or a
 * short extra wait, since its absence gives no signal.
 */
#include "platform/peer/udp_match.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <vector>

#include "core/peer/nimbrel_zero_server_session.h"

namespace nimbrel {
namespace {

// QCoreApplication keeps references to argc and argv, so they are static and outlive this call.
// The instance check matters because a process may hold only one application object.
void ensureApplication() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_platform_peer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
}

class UdpMatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  void SetUp() override {
    QString error;
    // Port 0 lets the system pick a free port. Each side needs the other's real port, so both
    // binds must succeed before either setPeers call.
    matchA = UdpMatch::bind(QStringLiteral("127.0.0.1:0"), &error);
    ASSERT_TRUE(matchA) << error.toStdString();
    matchB = UdpMatch::bind(QStringLiteral("127.0.0.1:0"), &error);
    ASSERT_TRUE(matchB) << error.toStdString();
    ASSERT_TRUE(matchA->setPeers({QStringLiteral("127.0.0.1:%1").arg(matchB->localPort())}, &error));
    ASSERT_TRUE(matchB->setPeers({QStringLiteral("127.0.0.1:%1").arg(matchA->localPort())}, &error));
    sessionA.attachMatch(matchA);
    sessionB.attachMatch(matchB);
  }

  // Sends a valid packet with a fresh slot through A and waits until B has taken it in: every
  // datagram A sent before it has then been handled on loopback.
  void flushAtoB(std::uint8_t markerSlot) {
    // The slot must be one B has not seen, or the wait would end before the marker arrives. The
    // marker adds one to B's received count. A timeout returns only from this helper, so the
    // calling test still runs its own checks.
    const ZeroServerStatePacket marker(ZeroServerMatchMode::stormRescueCoop2P, markerSlot, 1, {}, 0, 0, {}, 0,
                                       0, 0);
    const auto bytes = marker.encodeBinary();
    matchA->sendToAllUnreliable(bytes);
    const auto hasMarker = [&] {
      const auto active = sessionB.interpolator().activePeerSlots();
      return std::find(active.begin(), active.end(), markerSlot) != active.end();
    };
    ASSERT_TRUE(QTest::qWaitFor(hasMarker, 5000));
  }

  std::shared_ptr<UdpMatch> matchA;
  std::shared_ptr<UdpMatch> matchB;
  NimbrelZeroServerSession sessionA{ZeroServerMatchMode::stormRescueCoop2P};
  NimbrelZeroServerSession sessionB{ZeroServerMatchMode::stormRescueCoop2P};
};

TEST_F(UdpMatchTest, BroadcastsReachThePeerAndInterpolate) {
  EXPECT_EQ(matchA->playerCount(), 1u);
  sessionA.broadcastState(1, {0.0f, 2.0f, 0.0f}, 0.0f, 0.0f, {0.0f, 0.0f}, 1, 10, 1000);
  sessionA.broadcastState(1, {10.0f, 2.0f, 0.0f}, 1.0f, 0.0f, {5.0f, 0.0f}, 2, 20, 1100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessionB.packetsReceived() == 2; }, 5000));

  EXPECT_EQ(sessionA.packetsSent(), 2);
  EXPECT_EQ(sessionA.packetsReceived(), 0);
  EXPECT_EQ(sessionB.packetsSent(), 0);
  EXPECT_EQ(sessionB.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{1}));

  // 1050 lies halfway between the samples stamped 1000 and 1100, so x is 5 between 0 and 10 and
  // yaw is 0.5 between 0 and 1. Flags and score are not blended but come from the later sample.
  const auto mid = sessionB.interpolator().samplePeer(1, 1050);
  ASSERT_TRUE(mid.has_value());
  EXPECT_FLOAT_EQ(mid->position.x, 5.0f);
  EXPECT_FLOAT_EQ(mid->yaw, 0.5f);
  EXPECT_EQ(mid->flags, 2u);
  EXPECT_EQ(mid->score, 20);
  // Past the newest sample the position runs on with its velocity: 50 ms at 5 units per second
  // adds 0.25 to 10.
  EXPECT_FLOAT_EQ(sessionB.interpolator().samplePeer(1, 1150)->position.x, 10.25f);

  // And back the other way.
  sessionB.broadcastState(2, {1.0f, 1.0f, 1.0f}, 0, 0, {}, 0, 0, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessionA.packetsReceived() == 1; }, 5000));
  EXPECT_EQ(sessionA.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{2}));
}

TEST_F(UdpMatchTest, StaleTicksAreCountedButNotStored) {
  const ZeroServerStatePacket newer(ZeroServerMatchMode::stormRescueCoop2P, 1, 9, {9, 0, 0}, 0, 0, {}, 0, 0,
                                    900);
  const ZeroServerStatePacket older(ZeroServerMatchMode::stormRescueCoop2P, 1, 4, {4, 0, 0}, 0, 0, {}, 0, 0,
                                    400);
  // Tick 9 goes first, so tick 4 is older and the second tick 9 is a duplicate; neither may add to
  // the history, though both raise the received count.
  matchA->sendToAllUnreliable(newer.encodeBinary());
  matchA->sendToAllUnreliable(older.encodeBinary());
  matchA->sendToAllUnreliable(newer.encodeBinary());
  flushAtoB(200);
  EXPECT_EQ(sessionB.packetsReceived(), 4);  // three plus the marker
  const auto history = sessionB.interpolator().history();
  ASSERT_EQ(history.at(1).size(), 1u);
  EXPECT_EQ(history.at(1)[0].tick, 9u);
}

TEST_F(UdpMatchTest, MalformedDatagramsAreIgnoredAndNotCounted) {
  const ZeroServerStatePacket packet(ZeroServerMatchMode::stormRescueCoop2P, 1, 1, {1, 2, 3}, 0, 0, {}, 0, 0,
                                     0);
  const auto good = packet.encodeBinary();
  std::vector<std::uint8_t> longer(good.begin(), good.end());
  longer.push_back(0x00);  // a valid packet with one trailing byte must not be cut to 48
  std::vector<std::uint8_t> swappedMagic(good.begin(), good.end());
  std::swap(swappedMagic[0], swappedMagic[1]);
  const std::vector<std::vector<std::uint8_t>> junk = {
      {},
      std::vector<std::uint8_t>(good.begin(), good.begin() + 47),
      longer,
      swappedMagic,
      std::vector<std::uint8_t>(1400, 0x4D)};
  for (const auto& datagram : junk) matchA->sendToAllUnreliable(datagram);

  // A valid packet from a socket that is not one of B's peers is not taken in either.
  QUdpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
  stranger.writeDatagram(reinterpret_cast<const char*>(good.data()), good.size(), QHostAddress::LocalHost,
                         matchB->localPort());

  flushAtoB(201);
  EXPECT_EQ(sessionB.packetsReceived(), 1);  // only the marker
  EXPECT_EQ(sessionB.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{201}));
}

TEST_F(UdpMatchTest, ReattachedSessionIgnoresTheOldMatch) {
  QString error;
  auto matchC = UdpMatch::bind(QStringLiteral("127.0.0.1:0"), &error);
  ASSERT_TRUE(matchC) << error.toStdString();
  ASSERT_TRUE(matchC->setPeers({QStringLiteral("127.0.0.1:%1").arg(matchA->localPort())}));
  // A must send to both sockets, or the test could not show that matchB's copy is kept from the
  // session.
  ASSERT_TRUE(matchA->setPeers({QStringLiteral("127.0.0.1:%1").arg(matchB->localPort()),
                                QStringLiteral("127.0.0.1:%1").arg(matchC->localPort())}));
  sessionB.attachMatch(matchC);  // matchB keeps its socket open but no longer delivers to B

  sessionA.broadcastState(1, {}, 0, 0, {}, 0, 0, 0);  // reaches both matchB and matchC
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessionB.packetsReceived() == 1; }, 5000));
  // The wait above ends with whichever copy comes first. This pause gives the other time to
  // arrive, and a count of 2 would show that the old match still delivers.
  QTest::qWait(50);
  EXPECT_EQ(sessionB.packetsReceived(), 1);
  EXPECT_EQ(sessionB.activeMatch(), matchC);
}

TEST(UdpEndpoint, ParsesHostPortForms) {
  QString error;
  const auto v4 = parseUdpEndpoint(QStringLiteral("127.0.0.1:4000"), &error);
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->address, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(v4->port, 4000);
  const auto v6 = parseUdpEndpoint(QStringLiteral("[::1]:65535"), &error);
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->address, QHostAddress(QHostAddress::LocalHostIPv6));
  // The third argument admits port 0, which the list below shows to be refused by default.
  EXPECT_TRUE(parseUdpEndpoint(QStringLiteral("127.0.0.1:0"), &error, true));

  for (const char* bad : {"", "127.0.0.1", ":4000", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
                          "127.0.0.1:-1", "127.0.0.1:40x", "no-such-host.invalid:4000"}) {
    // Cleared each round, or the message of an earlier failure would satisfy the check below.
    error.clear();
    EXPECT_FALSE(parseUdpEndpoint(QString::fromUtf8(bad), &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}

TEST(UdpEndpoint, BadPeerListLeavesPeersUnchanged) {
  ensureApplication();
  QString error;
  auto match = UdpMatch::bind(QStringLiteral("127.0.0.1:0"), &error);
  ASSERT_TRUE(match);
  ASSERT_TRUE(match->setPeers({QStringLiteral("127.0.0.1:5000")}));
  // One bad entry fails the whole call, even though the entry before it is valid.
  EXPECT_FALSE(match->setPeers({QStringLiteral("127.0.0.1:5001"), QStringLiteral("bogus")}, &error));
  EXPECT_EQ(match->playerCount(), 1u);
  EXPECT_FALSE(UdpMatch::bind(QStringLiteral("256.1.1.1:0"), &error));
}

}  // namespace
}  // namespace nimbrel
