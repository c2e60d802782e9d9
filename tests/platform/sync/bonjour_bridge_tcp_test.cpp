// The bridge's connections over real TCP on loopback. No Avahi daemon is reachable here (the
// system bus address points nowhere), as on many machines: hosting must still work.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "platform/sync/nimbrel_bonjour_bridge.h"
#include "spawned_process.h"
#include "sync_test_support.h"

namespace nimbrel {
namespace {

using testing::climbBlueprint;
using testing::waitFor;

// Each test gets its own fixture object, so `received` starts empty every time, while the suite
// setup below runs once for the whole group.
class BonjourBridgeTcp : public ::testing::Test {
 protected:
  // The bus address is overwritten even when the environment already has one, and before a test
  // can create a bridge. A daemon running on the developer's machine would otherwise be found, and
  // the tests that expect "Bonjour unavailable: " would fail.
  static void SetUpTestSuite() {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/nimbrel-test-bus", 1);
    testing::ensureApplication();
  }

  // A host with every received blueprint collected in `received`.
  void startHost(NimbrelBonjourBridge& host) {
    // The callback captures the fixture, which outlives the bridges because they are locals of the
    // test bodies.
    host.startHost("Test Ledge", [this](const Nimbrel3DBlueprint& b) { received.push_back(b); });
    // An ASSERT that fails in here leaves only this helper. The calling test carries on with a
    // host that may not be listening.
    ASSERT_TRUE(host.isHosting()) << host.lastStatus();
    ASSERT_GT(host.listeningPort(), 0);
  }

  // Blueprints are in order of arrival, and a second startHost() in the same test appends to the
  // same list.
  std::vector<Nimbrel3DBlueprint> received;
};

// A plain TCP client that writes raw bytes, as any program on the network can.
std::unique_ptr<QTcpSocket> rawClient(const NimbrelBonjourBridge& host) {
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(host.listeningPort()));
  // This is an EXPECT because ASSERT needs a function that returns void. Connected here means only
  // that the client's side is up: the kernel completes the handshake before the host accepts, so
  // tests that need the host to know the connection also wait for activeConnectionCount().
  EXPECT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
  return socket;
}

// The share code comes without a line ending. Callers append the "\n" that ends a frame on the
// wire.
std::string codeOf(const Nimbrel3DBlueprint& b) {
  return NimbrelUGCShareCodec::encode(b).shareCode;
}

TEST_F(BonjourBridgeTcp, StartsIdle) {
  NimbrelBonjourBridge bridge;
  EXPECT_EQ(bridge.lastStatus(), "Local Sync Idle");
  EXPECT_FALSE(bridge.isHosting());
  EXPECT_FALSE(bridge.isBrowsing());
  EXPECT_TRUE(bridge.discoveredPeers().empty());
  // No title at all, which is different from an empty one.
  EXPECT_FALSE(bridge.lastSyncedBlueprintTitle());
}

TEST_F(BonjourBridgeTcp, HostsOverTcpWithoutDiscoveryAndASecondStartReplacesTheFirst) {
  NimbrelBonjourBridge host;
  startHost(host);
  EXPECT_TRUE(host.lastStatus().starts_with("Bonjour unavailable: ")) << host.lastStatus();
  // The port has to be read now, since after the second start the host reports the new listener's
  // port.
  const int firstPort = host.listeningPort();
  auto early = rawClient(host);
  // Waiting until the host has accepted the client makes sure that the second start has a live
  // connection to drop.
  ASSERT_TRUE(waitFor([&] { return host.activeConnectionCount() == 1; }));

  startHost(host);
  // The first listener and its connection are gone: one listener remains.
  EXPECT_TRUE(waitFor([&] { return early->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(host.activeConnectionCount(), 0);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(firstPort));
  // A refused loopback connection fails at once, so the two seconds are only an upper bound. The
  // check also relies on the second listener having a different port, as the probe would otherwise
  // reach it.
  EXPECT_FALSE(probe.waitForConnected(2000));
  auto late = rawClient(host);
  EXPECT_TRUE(waitFor([&] { return host.activeConnectionCount() == 1; }));

  // Browsing without a daemon says why and does not pretend to scan.
  host.startBrowsing({});
  EXPECT_FALSE(host.isBrowsing());
  EXPECT_TRUE(host.lastStatus().starts_with("Bonjour unavailable: ")) << host.lastStatus();

  host.stop();
  EXPECT_FALSE(host.isHosting());
  EXPECT_EQ(host.lastStatus(), "Local Sync Idle");
  EXPECT_EQ(host.activeConnectionCount(), 0);
  EXPECT_TRUE(waitFor([&] { return late->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(BonjourBridgeTcp, BroadcastWithoutPeersAndInvalidBlueprints) {
  NimbrelBonjourBridge bridge;
  // A broadcast counts as done even with nobody connected: the package is returned, and the title
  // and status are updated with a peer count of 0.
  const auto package = bridge.broadcastBlueprint(climbBlueprint("North Face"));
  EXPECT_TRUE(package.isValid);
  EXPECT_EQ(bridge.lastSyncedBlueprintTitle(), "North Face");
  EXPECT_EQ(bridge.lastStatus(),
            "Broadcasted " + std::to_string(package.compressedBytes) + " B to 0 peer(s)");

  // A title made only of blanks and line breaks counts as empty. The refusal is reported in the
  // returned package alone, so the title and status of the previous broadcast must still stand
  // below.
  const auto invalid = bridge.broadcastBlueprint(climbBlueprint("  \n "));
  EXPECT_FALSE(invalid.isValid);
  EXPECT_EQ(invalid.validationNotes.front(), "Blueprint title cannot be empty.");
  EXPECT_EQ(bridge.lastSyncedBlueprintTitle(), "North Face");
  EXPECT_EQ(bridge.lastStatus(),
            "Broadcasted " + std::to_string(package.compressedBytes) + " B to 0 peer(s)");
}

TEST_F(BonjourBridgeTcp, FramesArriveHoweverTcpSplitsOrJoinsThem) {
  NimbrelBonjourBridge host;
  startHost(host);
  auto client = rawClient(host);
  const std::string a = codeOf(climbBlueprint("Split Pitch", 40));
  const std::string b = codeOf(climbBlueprint("Joined One"));
  const std::string c = codeOf(climbBlueprint("Joined Two"));
  // The division rounds down and the last piece takes the remainder: a code of 100 characters is
  // cut into 33, 33 and 34, with the line ending added to the last.
  const std::size_t third = a.size() / 3;
  // One frame in three writes, with the host reading between them.
  for (const std::string& piece : {a.substr(0, third), a.substr(third, third), a.substr(2 * third) + "\n"}) {
    client->write(piece.data(), static_cast<qint64>(piece.size()));
    // Each piece must leave the client's buffer before the next is written, or the pieces could be
    // joined again and the host would never see a partial frame.
    ASSERT_TRUE(client->waitForBytesWritten(2000));
    QCoreApplication::processEvents();
    QThread::msleep(30);
    QCoreApplication::processEvents();
  }
  // Two frames, and a frame with a wrong fingerprint, in one write.
  std::string wrong = c;
  // In a code shaped like NM3D-00000000-AAAA, index 6 is the second character of the middle field.
  // A '0' becomes '1' and anything else becomes '0', so the character is certain to differ from
  // the real one.
  wrong[6] = wrong[6] == '0' ? '1' : '0';
  // The bad frame sits between two valid ones, so the arrival of the last shows that a rejected
  // frame costs neither the connection nor the frames behind it.
  const std::string joined = b + "\n" + wrong + "\n" + c + "\n";
  client->write(joined.data(), static_cast<qint64>(joined.size()));
  ASSERT_TRUE(waitFor([&] { return received.size() == 3; }));
  // Comparing the whole blueprint, with its 40 nodes, shows that reassembly lost and altered
  // nothing.
  EXPECT_EQ(received[0], climbBlueprint("Split Pitch", 40));
  EXPECT_EQ(received[1].title, "Joined One");
  EXPECT_EQ(received[2].title, "Joined Two");
  EXPECT_EQ(host.lastSyncedBlueprintTitle(), "Joined Two");
  EXPECT_EQ(host.lastStatus(), "Synced live: Joined Two");

  // Garbage changes nothing.
  client->write("NM3D-00000000-AAAA\n\xff\xfe\n");
  // This valid frame is a marker. TCP keeps the order, so once it has arrived the garbage before
  // it has been handled too. It also repeats an earlier blueprint, which is delivered again and
  // not dropped as a duplicate.
  client->write((c + "\n").c_str());
  ASSERT_TRUE(waitFor([&] { return received.size() == 4; }));
  EXPECT_EQ(host.lastStatus(), "Synced live: Joined Two");
}

TEST_F(BonjourBridgeTcp, AConnectedPeerAndTheHostBroadcastBothWays) {
  NimbrelBonjourBridge host;
  startHost(host);
  NimbrelBonjourBridge peer;
  std::vector<Nimbrel3DBlueprint> peerReceived;
  peer.startBrowsing(
      [&](const Nimbrel3DBlueprint& b) { peerReceived.push_back(b); });  // no daemon: only the callback
  peer.connectToEndpoint(QHostAddress::LocalHost, static_cast<quint16>(host.listeningPort()), "Test Ledge");
  ASSERT_TRUE(waitFor([&] { return peer.lastStatus() == "Connected to Test Ledge"; })) << peer.lastStatus();
  // The two ends learn of the connection at different moments. Without this second wait the host
  // could broadcast before it has accepted the peer, and the status would say 0 peers.
  ASSERT_TRUE(waitFor([&] { return host.activeConnectionCount() == 1; }));

  const auto package = host.broadcastBlueprint(climbBlueprint("Down the Rope"));
  EXPECT_EQ(host.lastStatus(), "Broadcasted " + std::to_string(package.compressedBytes) + " B to 1 peer(s)");
  ASSERT_TRUE(waitFor([&] { return peerReceived.size() == 1; }));
  EXPECT_EQ(peerReceived[0], climbBlueprint("Down the Rope"));
  EXPECT_EQ(peer.lastStatus(), "Synced live: Down the Rope");

  // The peer answers over the connection it opened itself, so one connection carries blueprints in
  // both directions.
  peer.broadcastBlueprint(climbBlueprint("Up the Rope"));
  ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0], climbBlueprint("Up the Rope"));

  // A host that goes away drops out of the peer's connections.
  host.stop();
  EXPECT_TRUE(waitFor([&] { return peer.activeConnectionCount() == 0; }));
}

TEST_F(BonjourBridgeTcp, AConnectionToNowhereFailsWithAStatus) {
  NimbrelBonjourBridge peer;
  // A port nobody listens on: bind one and close it again.
  quint16 port;
  {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The system picked the port because 0 was asked for. It has to be read before the server goes
    // out of scope and closes.
    port = server.serverPort();
  }
  peer.connectToEndpoint(QHostAddress::LocalHost, port, "Gone Host");
  // Only the start of the status is compared, because the reason after it is not fixed by the
  // test.
  ASSERT_TRUE(waitFor([&] { return peer.lastStatus().starts_with("Cannot connect to Gone Host: "); }))
      << peer.lastStatus();
  EXPECT_EQ(peer.activeConnectionCount(), 0);
}

TEST_F(BonjourBridgeTcp, SilentConnectionsAreClosedAfterTheIdleLimit) {
  NimbrelBonjourBridge host;
  // The limit is set before hosting starts, and is short so that the test need not wait long for a
  // connection to expire.
  host.setIdleLimit(std::chrono::milliseconds(300));
  startHost(host);
  auto silent = rawClient(host);
  // An opened connection of a peer bridge keeps itself alive with empty lines.
  NimbrelBonjourBridge peer;
  peer.setIdleLimit(std::chrono::milliseconds(300));
  peer.connectToEndpoint(QHostAddress::LocalHost, static_cast<quint16>(host.listeningPort()), "Test Ledge");
  // Both connections have to be seen together before the silent one reaches its 300 ms, so this
  // wait follows directly on the connecting.
  ASSERT_TRUE(waitFor([&] { return host.activeConnectionCount() == 2; }));
  EXPECT_TRUE(waitFor([&] { return silent->state() == QAbstractSocket::UnconnectedState; }));
  // A condition that never holds turns waitFor() into a plain run of the event loop. The 800 ms
  // are more than twice the idle limit, so the peer's connection would be gone by now if its empty
  // lines did not count as activity.
  waitFor([] { return false; }, std::chrono::milliseconds(800));
  EXPECT_EQ(host.activeConnectionCount(), 1);
  EXPECT_EQ(peer.activeConnectionCount(), 1);
}

// The second number in statm is the resident size in pages, so it is multiplied by the page size:
// 2500 pages of 4096 bytes give 10,240,000. If the file cannot be read the result is 0.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The descriptor is returned whether or not the connection succeeded, and the caller has to close
// it. Without `blocking`, connect() returns at once while the handshake is still under way.
int connectRaw(int port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return fd;
}

// Writes until the host closes the connection or `limit` bytes are out; the bytes written.
std::size_t writeUntilClosed(int fd, const std::string& chunk, std::size_t limit) {
  std::size_t total = 0;
  while (total < limit) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. The default would be
    // a SIGPIPE, which ends the whole test program. A partial send counts only the bytes that were
    // taken, and the next one starts again at the front of the chunk.
    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

TEST_F(BonjourBridgeTcp, HostileClientsLeaveTheHostResponsiveAndBounded) {
  NimbrelBonjourBridge host;
  startHost(host);
  const int port = host.listeningPort();
  NimbrelBonjourBridge peer;
  std::vector<Nimbrel3DBlueprint> peerReceived;
  peer.startBrowsing([&](const Nimbrel3DBlueprint& b) { peerReceived.push_back(b); });
  peer.connectToEndpoint(QHostAddress::LocalHost, static_cast<quint16>(port), "Test Ledge");
  ASSERT_TRUE(waitFor([&] { return host.activeConnectionCount() == 1; }));
  // The baseline is taken with the host and the peer already connected, so that their own setup is
  // not counted as growth.
  const std::size_t residentBefore = residentBytes();

  // The attack runs on its own thread while the host keeps serving on this one.
  std::atomic<bool> attackDone = false;
  // These two are plain variables filled by the other thread, so they may be read only after
  // join(). The flag is atomic because the loop below polls it while that thread runs.
  std::size_t floodWritten = 0;
  std::vector<int> halfOpen;
  std::thread attacker([&] {
    // The fixed seed gives the same noise on every run. Among its 262,144 bytes about 1 in 256 is
    // a line feed, roughly 1024 in all, so the host gets many short junk frames.
    std::mt19937 random(19);
    std::string noise(256 * 1024, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    const int noisy = connectRaw(port, true);
    writeUntilClosed(noisy, noise, noise.size());
    const int flood = connectRaw(port, true);
    // There is no line feed in this stream, so its frame never ends. The host has to give up on it
    // at some point instead of storing up to 10 MiB.
    floodWritten = writeUntilClosed(flood, std::string(64 * 1024, 'x'), 10u * 1024 * 1024);
    // These sockets do not block, so the thread opens all of them without waiting for the host.
    // They stay open until the end of the test and so compete for the host's connection places.
    for (int i = 0; i < 1000; ++i) halfOpen.push_back(connectRaw(port, false));
    ::close(noisy);
    ::close(flood);
    attackDone = true;
  });
  // The valid peer receives every broadcast made during the attack.
  int sent = 0;
  // The loop goes on until the other thread has finished and at least 50 blueprints are out, so a
  // quick finish still leaves enough broadcasts to check.
  while (!attackDone || sent < 50) {
    // The running number in the title makes the order checkable later, and after the loop `sent`
    // is the number of broadcasts.
    host.broadcastBlueprint(climbBlueprint("During the Storm " + std::to_string(sent++), 20));
    waitFor([] { return false; }, std::chrono::milliseconds(5));
    EXPECT_LE(host.activeConnectionCount(), static_cast<int>(NimbrelBonjourBridge::kMaxConnections));
    // The bound is for all connections together, 8192 bytes for each allowed one, and it is
    // checked in every round, not just at the end.
    EXPECT_LE(host.bufferedBytes(), NimbrelBonjourBridge::kMaxConnections * 8192);
  }
  attacker.join();
  // Had the host kept reading, the count would have reached the limit. A smaller value means that
  // a send failed because the connection was closed.
  EXPECT_LT(floodWritten, 10u * 1024 * 1024) << "the flooding connection was never closed";
  EXPECT_TRUE(waitFor([&] { return peerReceived.size() == static_cast<std::size_t>(sent); }))
      << peerReceived.size() << " of " << sent;
  // Title i at index i rules out lost, repeated and reordered broadcasts.
  for (int i = 0; i < static_cast<int>(peerReceived.size()); ++i) {
    EXPECT_EQ(peerReceived[i].title, "During the Storm " + std::to_string(i));
  }
  EXPECT_EQ(peer.activeConnectionCount(), 1);
  // The host, the peer and the writing thread share this process, so the 64 MiB allowance covers
  // the growth of all of them.
  EXPECT_LT(residentBytes(), residentBefore + 64u * 1024 * 1024);
  for (int fd : halfOpen) ::close(fd);
}

TEST_F(BonjourBridgeTcp, APeerThatStopsReadingIsDroppedInsteadOfBufferedForever) {
  NimbrelBonjourBridge host;
  startHost(host);
  const int stalled = connectRaw(host.listeningPort(), true);  // never reads
  ASSERT_TRUE(waitFor([&] { return host.activeConnectionCount() == 1; }));
  const auto big = climbBlueprint("Heavy Haul", 100);
  // An invalid blueprint would be refused without being sent, and the loop below would then prove
  // nothing.
  ASSERT_TRUE(NimbrelUGCShareCodec::encode(big).isValid);
  int broadcasts = 0;
  // The loop ends when the host drops the connection, or after 20,000 broadcasts so that a host
  // that never drops it fails the test and does not hang it.
  while (host.activeConnectionCount() == 1 && broadcasts < 20000) {
    host.broadcastBlueprint(big);
    ++broadcasts;
    // The event loop runs only at every 50th broadcast, so unsent data piles up quickly but the
    // host still gets to handle its sockets.
    if (broadcasts % 50 == 0) QCoreApplication::processEvents();
  }
  EXPECT_EQ(host.activeConnectionCount(), 0) << "after " << broadcasts << " broadcasts";
  // The bytes queued for the dropped connection must no longer be counted.
  EXPECT_LE(host.unsentBytes(), 0);
  ::close(stalled);
}

}  // namespace
}  // namespace nimbrel

namespace nimbrel {
namespace {

// The sync command without any Avahi daemon: bad input is refused before any network work, a
// host still serves over TCP, and browsing says why it cannot.
TEST_F(BonjourBridgeTcp, TheSyncCommandWithoutADaemon) {
  // This is the exact text that the hosting command has to print at the end of the test.
  const std::string valid = *writeBlueprintJson(climbBlueprint("Plain TCP"));
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } refused[] = {
      {{"sync", "host"}, "", "host needs --label NAME"},
      {{"sync", "send", "--to", "X"}, "{\"title\":1}", "stdin is not a blueprint"},
      {{"sync", "send", "--to", "X"},
       *writeBlueprintJson(climbBlueprint(" ")),
       "the blueprint cannot be shared: "
       "Blueprint title cannot be empty."},
      {{"sync", "browse", "--seconds", "0"}, "", "--seconds must be a whole number"},
      {{"sync", "browse"}, "", "Bonjour unavailable: "},
      {{"sync", "fly"}, "", "unknown sub-command fly"},
  };
  // Each message is looked for anywhere in the error output, so an entry such as "Bonjour
  // unavailable: " matches whatever reason follows it.
  for (const auto& c : refused) {
    std::vector<std::string> argv = {NIMBREL_KIT_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::SpawnedProcess p(argv);
    p.write(c.input);
    // Closing the input gives a command that reads it to the end its end of file, without which it
    // would go on waiting.
    p.closeStdin();
    EXPECT_EQ(p.wait(std::chrono::seconds(10)), 1) << c.message;
    EXPECT_NE(p.errorOutput().find(c.message), std::string::npos) << p.errorOutput();
  }

  testing::SpawnedProcess host({NIMBREL_KIT_BINARY, "sync", "host", "--label", "No Daemon"});
  std::string port;
  ASSERT_TRUE(waitFor([&] {
    const std::string err = host.errorOutput();
    const auto at = err.find("listening on TCP port ");
    // Output can arrive in pieces, so the number is taken only once its line is complete.
    // Otherwise "438" could be read where "43817" was on its way.
    if (at == std::string::npos || err.find('\n', at) == std::string::npos) return false;
    // The searched text is 22 characters long. With "listening on TCP port 43817" at position 0
    // the line feed is at 27, which leaves 27 - 0 - 22 = 5 characters for the port.
    port = err.substr(at + 22, err.find('\n', at) - at - 22);
    return true;
  })) << host.errorOutput();
  // This is checked without waiting, so the command must have written the reason by the time its
  // port line is complete.
  EXPECT_NE(host.errorOutput().find("Bonjour unavailable: "), std::string::npos) << host.errorOutput();
  NimbrelBonjourBridge peer;
  peer.connectToEndpoint(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(port)), "No Daemon");
  ASSERT_TRUE(waitFor(
      [&] { return peer.activeConnectionCount() == 1 && peer.lastStatus() == "Connected to No Daemon"; }));
  peer.broadcastBlueprint(climbBlueprint("Plain TCP"));
  std::optional<std::string> line;
  // The short read timeout lets waitFor() return to the event loop between attempts. The peer
  // lives in this process and needs that loop to get its broadcast out.
  ASSERT_TRUE(waitFor([&] { return (line = host.readLine(std::chrono::milliseconds(10))).has_value(); }))
      << host.errorOutput();
  EXPECT_EQ(*line, valid);
  EXPECT_EQ(host.terminate(), 0);
}

}  // namespace
}  // namespace nimbrel
