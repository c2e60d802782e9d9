/*
 * Starts a dbus-daemon and then an avahi-daemon on it, both configured from files written into a
 * scratch folder. The order matters: the bus must accept clients before the second daemon starts,
 * and the constructor returns successfully only after waitUntilReady has had a "running" answer
 * over that bus. Failures leave a text in error_ and no avahi process id, so running() is false.
 * Both process ids are -1 whenever there is nothing to stop, which lets the stop functions be
 * called repeatedly.
 */
#include "private_avahi.h"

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

#include "exec_support.h"
#include "spawned_process.h"

extern char** environ;

namespace nimbrel::testing {

namespace {

// Starts a daemon; in the child, optionally enters a network namespace and gives the daemon a
// private /run. Returns its process id, or -1.
pid_t startDaemon(std::vector<std::string> args, const std::string& busAddress, const std::string& netns,
                  bool privateRun, const std::filesystem::path& log) {
  // The argument and environment strings are complete before the fork, and must not change after
  // execPointers has taken pointers into them. The child works on its own copy of both.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The 24 characters compared include the equals sign, so only this exact variable is dropped.
    // The private address then has no inherited entry competing with it.
    if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) env.emplace_back(*e);
  }
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + busAddress);
  auto argv = execPointers(args);
  auto envp = execPointers(env);
  const std::string netnsPath = netns.empty() ? "" : "/run/netns/" + netns;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, no death signal would arrive. A changed parent id
  // reveals that, and the child gives up instead of outliving the test.
  if (::getppid() != parent) ::_exit(127);
  // Append mode lets both daemons write to one log without overwriting each other. If the log
  // cannot be opened, the daemon keeps the inherited output.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  // Has to come before the private /run is mounted, because the new tmpfs would hide /run/netns
  // and the namespace file in it.
  if (!netnsPath.empty()) {
    const int fd = ::open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(125);
  }
  if (privateRun) {
    // avahi-daemon keeps its pid file and socket in /run/avahi-daemon, one per machine: a /run of
    // its own lets it run beside any other.
    // Where that is not allowed, the daemon shares the machine's folder, and refuses to start
    // if another daemon holds it.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
    }
    ::mkdir("/run/avahi-daemon", 0755);
  }
  ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Asks with SIGTERM, waits up to 5 s, then kills. The child is reaped and the caller's id set to
// -1, so a second call does nothing and cannot signal an unrelated process that was given the same
// id.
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

// Turns a waitpid status into text for error_. Statuses 125 and 127 are also what startDaemon's
// child uses when it fails before the daemon runs.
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

// Returns the last line that is not empty, or an empty string when the log is missing or has no
// such line.
std::string tail(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

PrivateAvahi::PrivateAvahi(const std::string& networkNamespace, const std::string& interfaces,
                           bool publishAddresses) {
  if (::geteuid() != 0) {
    error_ = "a private avahi-daemon needs root (a mount namespace of its own)";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-avahi-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so afterwards pattern holds the real path. root_
  // is set only on success, so the destructor removes only a folder created here.
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a folder for the daemons";
    return;
  }
  root_ = pattern;
  const std::string socketPath = (root_ / "system_bus_socket").string();
  busAddress_ = "unix:path=" + socketPath;
  {
    // Both streams live in this inner block so that they are closed, and their text flushed,
    // before a daemon reads the files.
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
    // The process id separates test processes and the counter separates objects within one: the
    // second object in process 4242 is named nimbrel-test-4242-2.
    avahi << "[server]\nhost-name=nimbrel-test-" << ::getpid() << '-' << ++instance
          << "\nuse-ipv4=yes\nuse-ipv6=yes\n";
    if (!interfaces.empty()) avahi << "allow-interfaces=" << interfaces << "\n";
    avahi << "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    if (!publishAddresses) avahi << "publish-addresses=no\n";
  }
  const auto log = root_ / "daemons.log";
  busPid_ = startDaemon(
      {"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(), "--nofork", "--nopidfile"},
      busAddress_, networkNamespace, false, log);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 10 ms until the socket accepts a connection. A failed fork leaves the id at -1,
  // which skips the loop and is reported after it.
  while (busPid_ > 0 && !unixSocketAcceptsClients(socketPath)) {
    int status = 0;
    if (::waitpid(busPid_, &status, WNOHANG) == busPid_) {
      // waitpid has already reaped the process, so its id is dropped before anything could signal
      // it.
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
    // The daemon's own last log line usually tells more than the exit status, so it is added in
    // brackets.
    const std::string last = tail(log);
    if (!last.empty()) error_ += " (" + last + ")";
    stop();
  }
}

// Repeats a query until the daemon reports that it runs, exits, or the deadline passes. The
// deadline is checked before each query, so a slow last one can end somewhat after 30 s.
bool PrivateAvahi::waitUntilReady() {
  if (avahiPid_ <= 0) {
    error_ = "cannot start avahi-daemon";
    return false;
  }
  // Asked with dbus-send, in a process of its own: libdbus reads the system bus address only
  // once per process, so this process may not ask another bus than the one it already uses.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string lastAnswer = "no answer";
  for (;;) {
    int status = 0;
    // Checked before each query, so a daemon that refuses to start is reported at once instead of
    // after the full wait.
    if (::waitpid(avahiPid_, &status, WNOHANG) == avahiPid_) {
      avahiPid_ = -1;
      error_ = exitReason(status, "avahi-daemon");
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "avahi-daemon was not ready within 30 s (last answer: " + lastAnswer + ")";
      return false;
    }
    SpawnedProcess ask({"dbus-send", "--bus=" + busAddress_, "--print-reply", "--reply-timeout=2000",
                        "--dest=org.freedesktop.Avahi", "/", "org.freedesktop.Avahi.Server.GetState"});
    ask.closeStdin();
    // The lines are joined without separators; the text is only searched and quoted in an error.
    std::string reply;
    while (const auto line = ask.readLine(std::chrono::seconds(3))) reply += *line;
    const auto exit = ask.wait(std::chrono::seconds(3));
    if (!ask.started() || exit == 127) {
      error_ = "cannot run dbus-send (is the dbus-bin package installed?)";
      return false;
    }
    // The server's state 2 is "running": its host name is settled and it answers queries.
    if (reply.find("int32 2") != std::string::npos) return true;
    // An empty reply keeps the earlier answer, so the timeout message shows the last one that said
    // something.
    if (!reply.empty()) lastAnswer = reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void PrivateAvahi::useInThisProcess() {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
  // Tells stop() that the variable was set here and has to be removed.
  exported_ = true;
}

PrivateAvahi::~PrivateAvahi() {
  // The daemons go first because their socket and log are in the folder. The error code keeps a
  // failed removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void PrivateAvahi::stopDaemon() {
  stopProcess(avahiPid_);
}

void PrivateAvahi::stop() {
  // The avahi-daemon is stopped while its bus still exists, the reverse of the start order.
  stopProcess(avahiPid_);
  stopProcess(busPid_);
  if (exported_) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  exported_ = false;
}

}  // namespace nimbrel::testing
