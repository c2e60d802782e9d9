/*
 * Starts a pulseaudio daemon with its own temporary folder, runtime directory, socket and filtered
 * environment. The constructor spawns it and polls the socket until a client can connect; only
 * then does PULSE_SERVER point at it. A failure with the folder, the path, the spawn or the start
 * leaves a text in error_, which is what running() tests. The destructor stops the process before
 * it deletes the folder holding the socket.
 */
#include "pulse_null_sink.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace nimbrel::testing {

namespace {

// A successful connect is the readiness test, and the connection is closed at once. The address
// starts zeroed and the copy leaves out the last byte, so sun_path stays terminated.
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

}  // namespace

PulseNullSink::PulseNullSink() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-pulse-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a folder for the sound server";
    return;
  }
  root_ = pattern;
  const std::filesystem::path runtime = root_ / "runtime";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const std::string socketPath = (root_ / "native").string();
  // sun_path must also hold the terminating zero: with the 108 bytes of Linux, the longest path
  // that passes has 107 characters.
  if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error_ = "the sound server's socket path is too long: " + socketPath;
    return;
  }

  // Only the two modules it needs: no hardware detection, no session integration.
  std::vector<std::string> args = {
      "pulseaudio",
      "--daemonize=no",
      "-n",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--log-level=error",
      "--load=module-null-sink sink_name=nullsink",
      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
  };
  // The server inherits this process's variables except PULSE_* and XDG_RUNTIME_DIR, so settings
  // meant for another sound server do not reach it.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("PULSE_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  // These hold pointers into args and env, so neither may change before the spawn.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
    error_ = "cannot start pulseaudio (is the pulseaudio package installed?)";
    return;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!acceptsClients(socketPath)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its number may be reused; -1 keeps stop() from signalling
      // it.
      pid_ = -1;
      error_ = "pulseaudio exited while starting";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      error_ = "pulseaudio did not accept clients within 15 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
}

PulseNullSink::~PulseNullSink() {
  stop();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void PulseNullSink::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    // SIGKILL cannot be caught or ignored, so the waitpid after it may block.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  ::unsetenv("PULSE_SERVER");
}

}  // namespace nimbrel::testing
