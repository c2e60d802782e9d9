// Live sync on loopback, host and peers as separate processes as on a real network:
// - BM_BroadcastToReceive: from broadcastBlueprint on the host to onReceive on a connected peer
//   (the peer echoes the frame back; half the round trip is reported, as the median of its
//   iterations in ms);
// - BM_FanOut16Peers: one host broadcasting 1,000 blueprints at 1,000 per second to 16 peers; it
//   reports the frames each peer lost and the rate the host kept up.
// The peers run in a second process of this program ("--peers PORT COUNT echo|receipt").
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "platform/sync/nimbrel_bonjour_bridge.h"

extern char** environ;

namespace {

using nimbrel::Nimbrel3DBlueprint;
using nimbrel::NimbrelBonjourBridge;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "bench_live_sync";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

Nimbrel3DBlueprint blueprint(int serial) {
  Nimbrel3DBlueprint b{1,
                       nimbrel::BlueprintSceneKind::defenseArena,
                       "Alpine Pitch #" + std::to_string(serial),
                       "alpenglow",
                       {{"altM", 3840.0 + serial}, {"pitons", 3.0}, {"windKt", 24.0}},
                       {{"belayLocked", true}},
                       {}};
  for (int i = 0; i < 8; ++i) b.nodes.push_back({"piton", 1.5f * i, 0.5f * i, -0.25f * i, 10.0f * i, 1.0f});
  return b;
}

template <typename Done>
bool pump(Done done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

// What each forked peer does with a blueprint it receives.
enum class PeerMode {
  echo,     // sends it straight back
  receipt,  // counts the frames of a round (kFanOutFrames, numbered by "seq") and, after the
            // last, sends back a receipt: "received" frames, "inOrder" 1 when none was missing
};
constexpr int kFanOutFrames = 1000;

// The peers' process: `peers` peer bridges connected to the host on `port`; it ends when the
// host closes the connections.
int runPeers(int port, int peers, PeerMode mode) {
  application();
  {
    struct Peer {
      std::unique_ptr<NimbrelBonjourBridge> bridge = std::make_unique<NimbrelBonjourBridge>();
      int received = 0;
      int expected = 0;
      bool inOrder = true;
    };
    std::vector<Peer> all(static_cast<std::size_t>(peers));
    for (Peer& peer : all) {
      Peer* p = &peer;
      p->bridge->startBrowsing([p, mode](const Nimbrel3DBlueprint& b) {
        if (mode == PeerMode::echo) {
          p->bridge->broadcastBlueprint(b);
          return;
        }
        const int seq = static_cast<int>(b.parameters.at("seq"));
        if (seq != p->expected) p->inOrder = false;
        p->expected = seq + 1;
        ++p->received;
        if (seq == kFanOutFrames - 1) {
          auto receipt = blueprint(0);
          receipt.parameters["received"] = p->received;
          receipt.parameters["inOrder"] = p->inOrder ? 1 : 0;
          p->bridge->broadcastBlueprint(receipt);
          *p = Peer{std::move(p->bridge)};
        }
      });
      p->bridge->connectToEndpoint(QHostAddress::LocalHost, static_cast<quint16>(port), "bench host");
    }
    pump(
        [&] {
          return std::all_of(all.begin(), all.end(),
                             [](Peer& p) { return p.bridge->activeConnectionCount() == 1; });
        },
        std::chrono::seconds(10));
    for (int open = peers; open > 0;) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      open = 0;
      for (Peer& p : all) open += p.bridge->activeConnectionCount();
    }
  }
  return 0;
}

// Starts this program again as the peers' process (a fresh process: Qt is not fork-safe).
pid_t startPeers(int port, int peers, PeerMode mode) {
  std::vector<std::string> args = {"/proc/self/exe", "--peers", std::to_string(port), std::to_string(peers),
                                   mode == PeerMode::echo ? "echo" : "receipt"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

void stopPeers(NimbrelBonjourBridge& host, pid_t child) {
  host.stop();
  if (child <= 0) return;
  int status = 0;
  for (int i = 0; i < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++i) QThread::msleep(10);
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
}

void BM_BroadcastToReceive(benchmark::State& state) {
  application();
  NimbrelBonjourBridge host;
  int echoed = 0;
  host.startHost("bench host", [&](const Nimbrel3DBlueprint&) { ++echoed; });
  const pid_t child = startPeers(host.listeningPort(), 1, PeerMode::echo);
  if (!pump([&] { return host.activeConnectionCount() == 1; }, std::chrono::seconds(10))) {
    state.SkipWithError("the peer did not connect");
    stopPeers(host, child);
    return;
  }
  std::vector<double> oneWayMs;
  const auto b = blueprint(1);
  for (auto _ : state) {
    const int before = echoed;
    const auto start = std::chrono::steady_clock::now();
    host.broadcastBlueprint(b);
    if (!pump([&] { return echoed > before; }, std::chrono::seconds(5))) {
      state.SkipWithError("a blueprint was lost");
      break;
    }
    const std::chrono::duration<double, std::milli> roundTrip = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(roundTrip.count() / 2000.0);
    oneWayMs.push_back(roundTrip.count() / 2.0);
  }
  if (!oneWayMs.empty()) {
    std::nth_element(oneWayMs.begin(), oneWayMs.begin() + static_cast<long>(oneWayMs.size() / 2),
                     oneWayMs.end());
    state.counters["median_one_way_ms"] = oneWayMs[oneWayMs.size() / 2];
  }
  stopPeers(host, child);
}
BENCHMARK(BM_BroadcastToReceive)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_FanOut16Peers(benchmark::State& state) {
  application();
  constexpr int kPeers = 16;
  NimbrelBonjourBridge host;
  std::vector<Nimbrel3DBlueprint> receipts;
  host.startHost("bench host", [&](const Nimbrel3DBlueprint& b) { receipts.push_back(b); });
  const pid_t child = startPeers(host.listeningPort(), kPeers, PeerMode::receipt);
  if (!pump([&] { return host.activeConnectionCount() == kPeers; }, std::chrono::seconds(10))) {
    state.SkipWithError("the peers did not connect");
    stopPeers(host, child);
    return;
  }
  double lost = 0;
  double outOfOrder = 0;
  double sendSeconds = 0;
  auto frame = blueprint(2);
  for (auto _ : state) {
    receipts.clear();
    // One frame each millisecond, on the host's own event loop.
    const auto start = std::chrono::steady_clock::now();
    for (int seq = 0; seq < kFanOutFrames; ++seq) {
      const auto due = start + std::chrono::microseconds(1000 * seq);
      while (std::chrono::steady_clock::now() < due) QCoreApplication::processEvents(QEventLoop::AllEvents);
      frame.parameters["seq"] = seq;
      host.broadcastBlueprint(frame);
    }
    sendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!pump([&] { return receipts.size() == kPeers; }, std::chrono::seconds(30))) {
      state.SkipWithError("receipts missing: frames were lost");
      break;
    }
    for (const auto& r : receipts) {
      lost += kFanOutFrames - r.parameters.at("received");
      outOfOrder += r.parameters.at("inOrder") == 1 ? 0 : 1;
    }
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["frames_lost"] = lost;
  state.counters["peers_out_of_order"] = outOfOrder;
  state.counters["host_frames_per_s"] = rounds * kFanOutFrames / sendSeconds;
  stopPeers(host, child);
}
BENCHMARK(BM_FanOut16Peers)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peers") {
    return runPeers(std::stoi(argv[2]), std::stoi(argv[3]),
                    std::string(argv[4]) == "echo" ? PeerMode::echo : PeerMode::receipt);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
