// nimbrel-kit sync: live sync of blueprints with other devices on the local network.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "blueprint_input.h"
#include "cli_args.h"
#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "kit_json_io.h"
#include "platform/sync/nimbrel_bonjour_bridge.h"

namespace nimbrel::cli {
namespace {

// Runs a Qt event loop in which the bridge's signals, lines on stdin, timers and Unix signals
// drive one of four sub-commands. run checks the arguments and hands over to host, browse or
// connectAndRun, the last serving both send and join. Each builds a CommandLoop first, then the
// bridge, then starts the bridge and blocks in the loop until something calls exit. Received
// blueprints go to ctx.out through printBlueprints, and those typed on stdin pass through
// StdinBroadcaster to the bridge; status text goes to ctx.report().
constexpr const char* kUsage =
    "host --label NAME   advertise this device, print each blueprint received as JSON (one per line) "
    "and broadcast each blueprint JSON line read from stdin\n"
    "browse [--seconds N]   print the hosts on the network as they appear (for N seconds, or until "
    "interrupted)\n"
    "send --to NAME [--seconds N] < BLUEPRINT.json   send one blueprint to a host; exits 0 once it is "
    "written (waits up to N seconds, 10 by default, for the host)\n"
    "join --to NAME [--seconds N]   connect to a host like send, then print what it broadcasts and "
    "broadcast each blueprint JSON line read from stdin\n"
    " Status lines go to stderr. host, browse and join stop on SIGINT or SIGTERM.";

// Carries a signal from the handler into the event loop: onSignal writes a byte, CommandLoop
// watches the read end. -1 means not yet made.
int g_signalPipe[2] = {-1, -1};

// write is among the few calls a handler may make. A failed write on a full pipe does no harm, as
// bytes already waiting wake the loop just as well.
void onSignal(int) {
  const char byte = 0;
  [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The event loop of one command, ended by SIGINT or SIGTERM.
class CommandLoop {
 public:
  CommandLoop() {
    if (!QCoreApplication::instance()) app_.emplace(argc_, argv_);
    loop_.emplace();
    // Non-blocking, so the handler can't hang on a full pipe. A signal that comes before exec is
    // not lost: its byte stays in the pipe until the loop looks. Without a pipe no handler is
    // installed and the signals keep their former effect.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    signals_.emplace(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&*signals_, &QSocketNotifier::activated, &*loop_, [this] { loop_->exit(0); });
  }
  QEventLoop& loop() { return *loop_; }
  int run() { return loop_->exec(); }

 private:
  // QCoreApplication keeps references to argc and argv, so they need static storage to outlast it.
  static inline int argc_ = 1;
  static inline char name_[] = "nimbrel-kit";
  static inline char* argv_[] = {name_, nullptr};
  std::optional<QCoreApplication> app_;
  std::optional<QEventLoop> loop_;  // made once the application exists
  std::optional<QSocketNotifier> signals_;
};

// Every status change of the bridge, on stderr.
void reportStatus(const CommandContext& ctx, NimbrelBonjourBridge& bridge) {
  QObject::connect(&bridge, &NimbrelBonjourBridge::lastStatusChanged, &bridge,
                   [&ctx, &bridge] { ctx.report() << bridge.lastStatus() << std::endl; });
}

// Flushes after each line, so a program reading through a pipe gets it at once; a blueprint the
// writer refuses is left out.
void printBlueprints(const CommandContext& ctx, const Nimbrel3DBlueprint& blueprint) {
  if (const auto json = writeBlueprintJson(blueprint)) ctx.out << *json << std::endl;
}

// Broadcasts each blueprint JSON line read from stdin; lines that are not blueprints are reported
// and skipped. Stdin ending leaves the command running.
class StdinBroadcaster {
 public:
  StdinBroadcaster(const CommandContext& ctx, NimbrelBonjourBridge& bridge) : ctx_(ctx), bridge_(bridge) {
    notifier_.emplace(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&*notifier_, &QSocketNotifier::activated, &bridge_, [this] { readSome(); });
  }

 private:
  // Makes one read for each activation, so a blocking stdin does not stall the loop. A read may
  // end inside a line; the part read so far stays in line_ for the next call.
  void readSome() {
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // End of input keeps a descriptor readable, so without this the notifier would fire again
      // and again. A last line without a newline is still handled.
      notifier_->setEnabled(false);
      if (!line_.empty() && !skipping_) handle(line_);
      line_.clear();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        if (!skipping_) line_.push_back(buffer[i]);
        // Checked after each byte, so line_ never holds more than one byte over the limit.
        // skipping_ then drops the rest up to the next newline.
        if (line_.size() > kMaxBlueprintJsonBytes) {
          ctx_.report() << "skipped a line of stdin longer than any blueprint" << std::endl;
          line_.clear();
          skipping_ = true;
        }
        continue;
      }
      if (!skipping_) handle(line_);
      line_.clear();
      skipping_ = false;
    }
  }

  void handle(const std::string& line) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    const auto blueprint = readBlueprintJson(line);
    if (!blueprint) {
      ctx_.report() << "skipped a line of stdin that is not a blueprint" << std::endl;
      return;
    }
    const auto package = bridge_.broadcastBlueprint(*blueprint);
    for (const auto& note : package.validationNotes) {
      if (!package.isValid) ctx_.report() << "not sent: " << note << std::endl;
    }
  }

  const CommandContext& ctx_;
  NimbrelBonjourBridge& bridge_;
  std::optional<QSocketNotifier> notifier_;
  std::string line_;
  bool skipping_ = false;
};

// nullopt stands for a bad value, the fallback for an absent option. The upper bound keeps the
// milliseconds in an int: 86400 * 1000 = 86,400,000.
std::optional<int> secondsOption(const ArgList& args, int fallback) {
  const auto text = args.value("--seconds");
  if (!text) return fallback;
  const auto value = parseInteger(*text);
  if (!value || *value < 1 || *value > 86400) return std::nullopt;
  return static_cast<int>(*value);
}

int host(CommandContext& ctx, const ArgList& args) {
  const auto label = args.value("--label");
  if (!label || label->empty()) return ctx.usageError("host needs --label NAME");
  CommandLoop loop;
  NimbrelBonjourBridge bridge;
  reportStatus(ctx, bridge);
  bridge.startHost(*label, [&ctx](const Nimbrel3DBlueprint& b) { printBlueprints(ctx, b); });
  if (!bridge.isHosting()) return 1;  // the status said why
  ctx.report() << "listening on TCP port " << bridge.listeningPort() << std::endl;
  StdinBroadcaster input(ctx, bridge);
  loop.run();
  bridge.stop();
  return 0;
}

int browse(CommandContext& ctx, const ArgList& args) {
  // 0 cannot be typed, as secondsOption starts at 1, so here it means no time limit.
  const auto seconds = secondsOption(args, 0);
  if (!seconds) return ctx.usageError("--seconds must be a whole number from 1 to 86400");
  CommandLoop loop;
  NimbrelBonjourBridge bridge;
  reportStatus(ctx, bridge);
  // Holds the ids already printed: the whole peer list is gone through at each change, and a host
  // that leaves and returns under the same id is not printed twice.
  std::set<std::string> printed;
  QObject::connect(&bridge, &NimbrelBonjourBridge::discoveredPeersChanged, &bridge, [&] {
    for (const auto& peer : bridge.discoveredPeers()) {
      if (printed.insert(peer.id).second) {
        printJson(ctx.out, {{"id", peer.id}, {"name", peer.name}});
        ctx.out.flush();
      }
    }
  });
  bridge.startBrowsing({});
  if (!bridge.isBrowsing()) return 1;
  if (*seconds > 0) QTimer::singleShot(*seconds * 1000, &loop.loop(), [&loop] { loop.loop().exit(0); });
  loop.run();
  bridge.stop();
  return 0;
}

// send and join: browse until the host named NAME appears, then connect to it.
int connectAndRun(CommandContext& ctx, const ArgList& args, bool join) {
  const auto to = args.value("--to");
  if (!to || to->empty()) return ctx.usageError(std::string(ctx.subcommand) + " needs --to NAME");
  const auto seconds = secondsOption(args, 10);
  if (!seconds) return ctx.usageError("--seconds must be a whole number from 1 to 86400");
  std::optional<Nimbrel3DBlueprint> blueprint;
  // send settles its blueprint before any network work; the package made here serves only for the
  // check, as the broadcast takes the blueprint itself. join leaves stdin to StdinBroadcaster.
  if (!join) {
    blueprint = readBlueprintInput(ctx);
    if (!blueprint) return 1;
    const auto package = NimbrelUGCShareCodec::encode(*blueprint);
    if (!package.isValid) {
      std::string notes;
      for (const auto& note : package.validationNotes) notes += (notes.empty() ? "" : " ") + note;
      return ctx.fail("the blueprint cannot be shared: " + notes);
    }
  }

  CommandLoop loop;
  NimbrelBonjourBridge bridge;
  reportStatus(ctx, bridge);
  int status = 0;
  std::string failure;
  auto failWith = [&](const std::string& message) {
    failure = message;
    status = 1;
    loop.loop().exit(1);
  };
  // Never goes back to false, so later peer changes start no second attempt, and it also tells the
  // deadline that the host was found.
  bool connecting = false;
  auto tryConnect = [&] {
    if (connecting) return;
    for (const auto& peer : bridge.discoveredPeers()) {
      if (peer.name == *to) {
        connecting = true;
        bridge.connectToPeer(*to);
        return;
      }
    }
  };
  QObject::connect(&bridge, &NimbrelBonjourBridge::discoveredPeersChanged, &bridge, tryConnect);
  QObject::connect(&bridge, &NimbrelBonjourBridge::peerConnectionFailed, &bridge,
                   [&](const QString&, const QString& reason) {
                     failWith("cannot connect to " + *to + ": " + reason.toStdString());
                   });
  QTimer flushed;
  // Filled only once a peer is connected, so no line is taken from stdin while there is nobody to
  // send it to.
  std::optional<StdinBroadcaster> input;
  QObject::connect(&bridge, &NimbrelBonjourBridge::peerConnected, &bridge, [&] {
    if (join) {
      input.emplace(ctx, bridge);
      return;
    }
    bridge.broadcastBlueprint(*blueprint);
    // Repeats every 5 ms: the broadcast may leave bytes queued, and leaving the loop now could cut
    // them off.
    flushed.start(5);
  });
  QObject::connect(&flushed, &QTimer::timeout, &bridge, [&] {
    // Comes before the byte count, so a lost connection is not taken for an emptied queue.
    if (bridge.activeConnectionCount() == 0) {
      failWith("the connection to " + *to + " closed before the blueprint was written");
    } else if (bridge.unsentBytes() == 0) {
      loop.loop().exit(0);
    }
  });
  if (join) {
    bridge.startBrowsing([&ctx](const Nimbrel3DBlueprint& b) { printBlueprints(ctx, b); });
  } else {
    bridge.startBrowsing({});
  }
  if (!bridge.isBrowsing()) return 1;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &bridge, [&] {
    // The limit covers the search alone; once a connection is being made this does nothing.
    if (!connecting)
      failWith("no host named \"" + *to + "\" found within " + std::to_string(*seconds) + " s");
  });
  deadline.start(*seconds * 1000);
  if (join) {
    // A joined host that goes away ends the command.
    QObject::connect(&bridge, &NimbrelBonjourBridge::activeConnectionsChanged, &bridge, [&] {
      // input exists only after peerConnected, so a count of 0 before that is not taken for a
      // closed connection.
      if (input && bridge.activeConnectionCount() == 0) failWith("the host closed the connection");
    });
  }
  loop.run();
  // Closing our own connections is no failure.
  QObject::disconnect(&bridge, &NimbrelBonjourBridge::activeConnectionsChanged, nullptr, nullptr);
  bridge.stop();
  if (status != 0) return ctx.fail(failure);
  return 0;
}

int run(CommandContext& ctx) {
  if (ctx.args.empty()) return ctx.usageError();
  const std::string sub = ctx.args.front();
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty()) return ctx.usageError("unexpected argument " + args.positional().front());
  if (sub == "host") {
    ctx.subcommand = "host";
    return host(ctx, args);
  }
  if (sub == "browse") {
    ctx.subcommand = "browse";
    return browse(ctx, args);
  }
  if (sub == "send" || sub == "join") {
    // Set before the call, since connectAndRun names the sub-command in its usage error.
    ctx.subcommand = sub == "send" ? "send" : "join";
    return connectAndRun(ctx, args, sub == "join");
  }
  return ctx.usageError("unknown sub-command " + sub);
}

const CommandRegistration reg{"sync", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
