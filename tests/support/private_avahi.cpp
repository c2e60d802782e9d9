#include "private_avahi.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace nimbrel::testing {

namespace {

bool acceptsClients(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts a daemon; in the child, optionally enters a network namespace and gives the daemon a
// private /run. Returns its process id, or -1.
pid_t startDaemon(std::vector<std::string> args, const std::string& busAddress, const std::string& netns,
                  bool privateRun, const std::filesystem::path& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) env.emplace_back(*e);
  }
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + busAddress);
  auto argv = pointers(args);
  auto envp = pointers(env);
  const std::string netnsPath = netns.empty() ? "" : "/run/netns/" + netns;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  if (!netnsPath.empty()) {
    const int fd = ::open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(125);
  }
  if (privateRun) {
    // avahi-daemon keeps its pid file and socket in /run/avahi-daemon, one per machine: a /run of
    // its own lets it run beside any other.
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(124);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(124);
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) ::_exit(124);
    ::mkdir("/run/avahi-daemon", 0755);
  }
  ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

std::string exitReason(int status, const char* program) {
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case 127:
        return std::string("cannot run ") + program + " (is its package installed?)";
      case 125:
        return "cannot enter the network namespace";
      case 124:
        return "cannot make a private mount namespace (needs root)";
      default:
        return std::string(program) + " exited with status " + std::to_string(WEXITSTATUS(status));
    }
  }
  return std::string(program) + " was killed";
}

std::string tail(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

PrivateAvahi::PrivateAvahi(const std::string& networkNamespace, const std::string& interfaces) {
  if (::geteuid() != 0) {
    error_ = "a private avahi-daemon needs root (a mount namespace of its own)";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-avahi-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a folder for the daemons";
    return;
  }
  root_ = pattern;
  const std::string socketPath = (root_ / "system_bus_socket").string();
  busAddress_ = "unix:path=" + socketPath;
  {
    std::ofstream bus(root_ / "bus.conf");
    bus << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>"
        << busAddress_
        << "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::ofstream avahi(root_ / "avahi-daemon.conf");
    // A host name of its own: daemons that share a link would otherwise first have to settle a
    // conflict over the machine's name.
    static int instance = 0;
    avahi << "[server]\nhost-name=nimbrel-test-" << ::getpid() << '-' << ++instance
          << "\nuse-ipv4=yes\nuse-ipv6=yes\n";
    if (!interfaces.empty()) avahi << "allow-interfaces=" << interfaces << "\n";
    avahi << "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
  }
  const auto log = root_ / "daemons.log";
  busPid_ = startDaemon(
      {"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(), "--nofork", "--nopidfile"},
      busAddress_, networkNamespace, false, log);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (busPid_ > 0 && !acceptsClients(socketPath)) {
    int status = 0;
    if (::waitpid(busPid_, &status, WNOHANG) == busPid_) {
      busPid_ = -1;
      error_ = exitReason(status, "dbus-daemon");
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "dbus-daemon did not accept clients within 10 s";
      stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (busPid_ <= 0) {
    error_ = "cannot start dbus-daemon";
    return;
  }
  avahiPid_ = startDaemon({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title",
                           "-f", (root_ / "avahi-daemon.conf").string()},
                          busAddress_, networkNamespace, true, log);
  if (!waitUntilReady()) {
    const std::string last = tail(log);
    if (!last.empty()) error_ += " (" + last + ")";
    stop();
  }
}

bool PrivateAvahi::waitUntilReady() {
  if (avahiPid_ <= 0) {
    error_ = "cannot start avahi-daemon";
    return false;
  }
  const char* previous = ::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string saved = previous ? previous : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ready = false;
  std::string lastAnswer = "no answer";
  while (!ready) {
    int status = 0;
    if (::waitpid(avahiPid_, &status, WNOHANG) == avahiPid_) {
      avahiPid_ = -1;
      error_ = exitReason(status, "avahi-daemon");
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "avahi-daemon was not ready within 30 s (last answer: " + lastAnswer + ")";
      break;
    }
    // Ready once the daemon answers on the bus and has finished starting up.
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    int code = 0;
    AvahiClient* client = avahi_client_new(
        avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
        [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &code);
    lastAnswer = client ? "state " + std::to_string(avahi_client_get_state(client)) : avahi_strerror(code);
    if (client) {
      ready = avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING;
      avahi_client_free(client);
    }
    avahi_simple_poll_free(poll);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (previous) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  return ready;
}

void PrivateAvahi::useInThisProcess() {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
  exported_ = true;
}

PrivateAvahi::~PrivateAvahi() {
  stop();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void PrivateAvahi::stop() {
  stopProcess(avahiPid_);
  stopProcess(busPid_);
  if (exported_) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  exported_ = false;
}

}  // namespace nimbrel::testing
