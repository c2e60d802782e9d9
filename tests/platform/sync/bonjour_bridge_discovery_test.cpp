// Discovery through a real avahi-daemon (a private one on a private system bus), hosts and
// browsers in this process and in nimbrel-kit processes, and across two network namespaces
// joined by a veth pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "platform/sync/nimbrel_bonjour_bridge.h"
#include "private_avahi.h"
#include "spawned_process.h"
#include "sync_test_support.h"

namespace nimbrel {
namespace {

using testing::climbBlueprint;
using testing::waitFor;

std::vector<std::string> names(const NimbrelBonjourBridge& bridge) {
  std::vector<std::string> out;
  for (const auto& p : bridge.discoveredPeers()) out.push_back(p.name);
  return out;
}

// Requires the id to equal the name as well, since the name is also what connectToPeer is given.
bool sees(const NimbrelBonjourBridge& bridge, const std::string& name) {
  for (const auto& p : bridge.discoveredPeers()) {
    if (p.name == name && p.id == name) return true;
  }
  return false;
}

// One daemon and bus serve the whole suite, so services from different tests share one network
// view. Each test therefore uses labels of its own, and hosts must be withdrawn when their test
// ends: a leftover one would break checks that count peers.
class BonjourBridgeDiscovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApplication();
    avahi = new testing::PrivateAvahi();
    if (avahi->running()) avahi->useInThisProcess();
  }
  static void TearDownTestSuite() {
    delete avahi;
    avahi = nullptr;
  }
  void SetUp() override {
    // Skipping here keeps the test body from running, so a machine without a usable daemon reports
    // skipped tests and not failures.
    if (!avahi->running()) GTEST_SKIP() << "no Avahi daemon for discovery tests: " << avahi->error();
  }

  static testing::PrivateAvahi* avahi;
};
testing::PrivateAvahi* BonjourBridgeDiscovery::avahi = nullptr;

TEST_F(BonjourBridgeDiscovery, ABrowserListsTheHostAndStopKeepsTheList) {
  NimbrelBonjourBridge host;
  host.startHost("Summit Den", {});
  // startHost returns before the service is announced: this status is there at once, while the
  // hosting status has to be waited for.
  EXPECT_EQ(host.lastStatus(), "Starting Bonjour Host (Summit Den)...");
  ASSERT_TRUE(waitFor([&] { return host.lastStatus() == "Hosting Live Sync (Summit Den)"; }))
      << host.lastStatus();

  NimbrelBonjourBridge browser;
  browser.startBrowsing({});
  EXPECT_TRUE(browser.isBrowsing());
  EXPECT_EQ(browser.lastStatus(), "Scanning local Wi-Fi...");
  ASSERT_TRUE(waitFor([&] { return sees(browser, "Summit Den"); }));
  EXPECT_EQ(browser.lastStatus(), "Found 1 Nimbrel device(s)");

  // Browsing runs beside hosting on one bridge, and sees its own service too.
  host.startBrowsing({});
  EXPECT_TRUE(host.isHosting());
  ASSERT_TRUE(waitFor([&] { return sees(host, "Summit Den"); }));

  browser.stop();
  EXPECT_FALSE(browser.isBrowsing());
  EXPECT_EQ(browser.lastStatus(), "Local Sync Idle");
  // The stopped browser still lists the host, so it can no longer show whether a service is gone;
  // the check for withdrawal below needs a fresh, running one.
  EXPECT_EQ(names(browser), std::vector<std::string>{"Summit Den"});

  // A host that stops is withdrawn from a browser that still runs.
  NimbrelBonjourBridge watcher;
  watcher.startBrowsing({});
  ASSERT_TRUE(waitFor([&] { return sees(watcher, "Summit Den"); }));
  host.stop();
  ASSERT_TRUE(waitFor([&] { return watcher.discoveredPeers().empty(); }));
  // A list that has become empty again gets a different status from the one shown when browsing
  // starts.
  EXPECT_EQ(watcher.lastStatus(), "Scanning Wi-Fi for Nimbrel Mac/iPad...");
}

TEST_F(BonjourBridgeDiscovery, ASecondHostWithTheSameLabelTakesAnAlternativeName) {
  NimbrelBonjourBridge first;
  first.startHost("Twin Peak", {});
  // The first host must own the plain name before the second starts; otherwise either of them
  // could end up with the alternative.
  ASSERT_TRUE(waitFor([&] { return first.lastStatus() == "Hosting Live Sync (Twin Peak)"; }));
  NimbrelBonjourBridge second;
  second.startHost("Twin Peak", {});
  ASSERT_TRUE(waitFor([&] { return second.lastStatus().starts_with("Hosting Live Sync (Twin Peak #"); }))
      << second.lastStatus();
  NimbrelBonjourBridge browser;
  browser.startBrowsing({});
  ASSERT_TRUE(waitFor([&] { return browser.discoveredPeers().size() == 2; }));
  EXPECT_TRUE(sees(browser, "Twin Peak"));
  // advertisedName is the name actually taken, which here differs from the label passed to
  // startHost.
  EXPECT_TRUE(sees(browser, second.advertisedName()));
}

TEST_F(BonjourBridgeDiscovery, ABrowserConnectsToAHostInAnotherProcessAndBlueprintsFlowBothWays) {
  testing::SpawnedProcess host({NIMBREL_KIT_BINARY, "sync", "host", "--label", "Crag Host"});
  ASSERT_TRUE(host.started());
  NimbrelBonjourBridge browser;
  std::vector<Nimbrel3DBlueprint> received;
  browser.startBrowsing([&](const Nimbrel3DBlueprint& b) { received.push_back(b); });
  ASSERT_TRUE(waitFor([&] { return sees(browser, "Crag Host"); })) << host.errorOutput();

  // Connecting goes by discovered name, which is why the test first waits until the host is
  // listed.
  browser.connectToPeer("Crag Host");
  ASSERT_TRUE(waitFor([&] { return browser.lastStatus() == "Connected to Crag Host"; }))
      << browser.lastStatus();
  // The host broadcasts what it reads on stdin.
  const auto fromHost = climbBlueprint("From the Belay", 12);
  ASSERT_TRUE(host.write(*writeBlueprintJson(fromHost) + "\n"));
  ASSERT_TRUE(waitFor([&] { return received.size() == 1; })) << host.errorOutput();
  // Compares whole blueprints, so what went through JSON, the host process and the connection must
  // come back equal.
  EXPECT_EQ(received[0], fromHost);
  EXPECT_EQ(browser.lastSyncedBlueprintTitle(), "From the Belay");

  // And the browser's broadcast reaches the host, which prints it.
  const auto fromBrowser = climbBlueprint("From the Haul Line");
  browser.broadcastBlueprint(fromBrowser);
  std::optional<std::string> line;
  // Reads of 10 ms return to waitFor between tries instead of blocking this process in one long
  // read while its own browser may still have data to send.
  ASSERT_TRUE(waitFor([&] { return (line = host.readLine(std::chrono::milliseconds(10))).has_value(); }))
      << host.errorOutput();
  EXPECT_EQ(readBlueprintJson(*line), fromBrowser);
  EXPECT_EQ(host.terminate(), 0) << host.errorOutput();
}

// The next line of `process`'s stderr that contains `text`, waiting up to 20 s.
std::string errorLineWith(const testing::SpawnedProcess& process, const std::string& text) {
  // Searches all of stderr from its start on each try, so a line printed before the call is found
  // too. The result begins at the text, not at the start of its line, and stays empty if the time
  // runs out.
  std::string found;
  waitFor(
      [&] {
        const std::string all = process.errorOutput();
        const auto at = all.find(text);
        if (at == std::string::npos) return false;
        const auto end = all.find('\n', at);
        // Without its newline the line may still be growing: a port such as 40123 could be seen as
        // 401.
        if (end == std::string::npos) return false;
        found = all.substr(at, end - at);
        return true;
      },
      std::chrono::seconds(20));
  return found;
}

TEST_F(BonjourBridgeDiscovery, ADaemonThatGoesAwayLeavesHostingOnTcp) {
  // A host on a daemon of its own (a process talks to one system bus only), which then stops.
  testing::PrivateAvahi own({}, "lo", false);
  ASSERT_TRUE(own.running()) << own.error();
  // The extra environment entry points only this child at the second bus; this process and the
  // suite's shared daemon are not affected.
  testing::SpawnedProcess host({NIMBREL_KIT_BINARY, "sync", "host", "--label", "Short Lived"},
                               {{"DBUS_SYSTEM_BUS_ADDRESS=" + own.busAddress()}, {}});
  ASSERT_FALSE(errorLineWith(host, "Hosting Live Sync (Short Lived)").empty()) << host.errorOutput();
  const std::string portLine = errorLineWith(host, "listening on TCP port ");
  ASSERT_FALSE(portLine.empty()) << host.errorOutput();
  // The daemon is stopped only after the host has announced itself and printed its port, so what
  // follows tests a loss during hosting, not a failed start.
  own.stopDaemon();
  EXPECT_FALSE(errorLineWith(host, "Bonjour unavailable: ").empty()) << host.errorOutput();

  NimbrelBonjourBridge peer;
  // Takes the text after the last space: "listening on TCP port 40123" gives 40123.
  const auto port = static_cast<quint16>(std::stoi(portLine.substr(portLine.rfind(' ') + 1)));
  // Connects by address and port, so no discovery is needed now that the host's daemon is gone.
  peer.connectToEndpoint(QHostAddress::LocalHost, port, "Short Lived");
  ASSERT_TRUE(waitFor([&] { return peer.lastStatus() == "Connected to Short Lived"; })) << peer.lastStatus();
  const auto still = climbBlueprint("Still Here");
  peer.broadcastBlueprint(still);
  std::optional<std::string> line;
  ASSERT_TRUE(waitFor([&] { return (line = host.readLine(std::chrono::milliseconds(10))).has_value(); }))
      << host.errorOutput();
  EXPECT_EQ(readBlueprintJson(*line), still);
  EXPECT_EQ(host.terminate(), 0);
}

TEST_F(BonjourBridgeDiscovery, ConnectingToAnUnknownNameFails) {
  NimbrelBonjourBridge browser;
  browser.startBrowsing({});
  browser.connectToPeer("Nobody Here");
  ASSERT_TRUE(waitFor([&] { return browser.lastStatus().starts_with("Cannot connect to Nobody Here: "); }))
      << browser.lastStatus();
}

TEST_F(BonjourBridgeDiscovery, TheSyncCommandsFindEachOtherAndSend) {
  testing::SpawnedProcess host({NIMBREL_KIT_BINARY, "sync", "host", "--label", "Command Host"});
  testing::SpawnedProcess browse({NIMBREL_KIT_BINARY, "sync", "browse", "--seconds", "20"});
  const std::string expected = R"({"id":"Command Host","name":"Command Host"})";
  std::optional<std::string> line;
  // Other services may be printed first, so lines are read until the wanted one appears or a read
  // brings nothing. The 20 s apply to each line, not to the whole loop.
  do {
    line = browse.readLine(std::chrono::seconds(20));
  } while (line && *line != expected);
  ASSERT_TRUE(line) << browse.errorOutput();
  browse.terminate();

  testing::SpawnedProcess send({NIMBREL_KIT_BINARY, "sync", "send", "--to", "Command Host"});
  const std::string json = *writeBlueprintJson(climbBlueprint("Sent by Command"));
  send.write(json);
  // The JSON was written without a newline, so the end of input is what marks it as complete.
  send.closeStdin();
  EXPECT_EQ(send.wait(std::chrono::seconds(20)), 0) << send.errorOutput();
  // The comparison is on the text itself, so the blueprint must be printed by the host exactly as
  // it was sent.
  EXPECT_EQ(host.readLine(std::chrono::seconds(10)), json) << host.errorOutput();

  testing::SpawnedProcess lost(
      {NIMBREL_KIT_BINARY, "sync", "send", "--to", "No Such Host", "--seconds", "1"});
  lost.write(json);
  lost.closeStdin();
  EXPECT_EQ(lost.wait(std::chrono::seconds(20)), 1);
  EXPECT_NE(lost.errorOutput().find("no host named \"No Such Host\" found within 1 s"), std::string::npos)
      << lost.errorOutput();
}

// Two network namespaces joined by a veth pair: each has its own avahi-daemon, as two machines
// on one link would.
class VethPair {
 public:
  // The process id keeps names apart between runs at the same time. Cut to at most five digits, it
  // gives interface names of up to 8 characters, within the 15 that Linux allows. Failures are
  // stored in error_ and not thrown, so the destructor still runs and removes what was made.
  VethPair() {
    const std::string id = std::to_string(::getpid() % 100000);
    a_ = "nimsync-a-" + id;
    b_ = "nimsync-b-" + id;
    const std::string va = "nsa" + id, vb = "nsb" + id;
    vethA_ = va;
    vethB_ = vb;
    if (testing::runProgram({"ip", "netns", "add", a_}) != 0) {
      error_ = "cannot make a network namespace (ip netns add failed)";
      return;
    }
    // Set as soon as the first namespace exists, so a failure in a later step is still cleaned up.
    made_ = true;
    // The order matters: the pair must exist before its ends are moved, and addresses are set
    // after the move because an interface loses them when it changes namespace.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", b_},
        {"ip", "link", "add", va, "type", "veth", "peer", "name", vb},
        {"ip", "link", "set", va, "netns", a_},
        {"ip", "link", "set", vb, "netns", b_},
        {"ip", "-n", a_, "addr", "add", "10.231.19.1/24", "dev", va},
        {"ip", "-n", b_, "addr", "add", "10.231.19.2/24", "dev", vb},
        {"ip", "-n", a_, "link", "set", va, "up"},
        {"ip", "-n", b_, "link", "set", vb, "up"},
        {"ip", "-n", a_, "link", "set", "lo", "up"},
        {"ip", "-n", b_, "link", "set", "lo", "up"},
    };
    for (const auto& step : steps) {
      if (testing::runProgram(step) != 0) {
        // Names the step by its second and third words, for example "link add".
        error_ = "cannot set up the veth pair (" + step[1] + " " + step[2] + " failed)";
        return;
      }
    }
  }
  ~VethPair() {
    if (!made_) return;
    // Deleting a namespace destroys the veth end inside it, and its partner goes with it, so the
    // link needs no step of its own. If the second namespace was never made, its delete fails and
    // the result is ignored.
    testing::runProgram({"ip", "netns", "del", a_});
    testing::runProgram({"ip", "netns", "del", b_});
  }
  const std::string& error() const { return error_; }
  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }
  const std::string& vethA() const { return vethA_; }
  const std::string& vethB() const { return vethB_; }

 private:
  std::string a_, b_, vethA_, vethB_, error_;
  bool made_ = false;
};

TEST(BonjourBridgeAcrossALink, HostAndBrowserInTwoNetworkNamespaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  // Declared before the daemons and processes, so it is destroyed after them and the namespaces
  // outlive what runs inside.
  VethPair link;
  if (!link.error().empty()) GTEST_SKIP() << link.error();
  testing::PrivateAvahi avahiA(link.a(), link.vethA());
  if (!avahiA.running()) GTEST_SKIP() << "no Avahi daemon in the namespace: " << avahiA.error();
  testing::PrivateAvahi avahiB(link.b(), link.vethB());
  if (!avahiB.running()) GTEST_SKIP() << "no Avahi daemon in the namespace: " << avahiB.error();

  // Each side gets both its own bus address and its own namespace, so the two processes can find
  // each other only across the veth link.
  const testing::SpawnOptions inA{{"DBUS_SYSTEM_BUS_ADDRESS=" + avahiA.busAddress()}, link.a()};
  const testing::SpawnOptions inB{{"DBUS_SYSTEM_BUS_ADDRESS=" + avahiB.busAddress()}, link.b()};
  testing::SpawnedProcess host({NIMBREL_KIT_BINARY, "sync", "host", "--label", "Far Ledge"}, inA);
  testing::SpawnedProcess join({NIMBREL_KIT_BINARY, "sync", "join", "--to", "Far Ledge", "--seconds", "30"},
                               inB);
  // The joined browser announces nothing on stdout; the host's broadcast shows it is connected.
  ASSERT_TRUE(waitFor([&] { return join.errorOutput().find("Connected to Far Ledge") != std::string::npos; },
                      std::chrono::seconds(30)))
      << join.errorOutput() << host.errorOutput();

  const std::string down = *writeBlueprintJson(climbBlueprint("Across the Link"));
  ASSERT_TRUE(host.write(down + "\n"));
  EXPECT_EQ(join.readLine(std::chrono::seconds(10)), down) << join.errorOutput();
  const std::string up = *writeBlueprintJson(climbBlueprint("And Back Again", 5));
  ASSERT_TRUE(join.write(up + "\n"));
  // Checks the other direction on the same connection: the joined side sends what it reads on
  // stdin and the host prints it.
  EXPECT_EQ(host.readLine(std::chrono::seconds(10)), up) << host.errorOutput();
  EXPECT_EQ(join.terminate(), 0);
  EXPECT_EQ(host.terminate(), 0);
}

}  // namespace
}  // namespace nimbrel
