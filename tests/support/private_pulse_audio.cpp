/*
 * Runs a pulseaudio server with a null sink and a silent source on a socket in a scratch folder,
 * and feeds it sound through FIFOs. The constructor waits until the socket accepts clients and
 * only then points PULSE_SERVER of this process at it. Modules are loaded and unloaded by running
 * the pactl program against that socket. A PipeTalker then writes samples into a pipe source's
 * FIFO at the pace of real speech, from a thread of its own.
 */
#include "private_pulse_audio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "exec_support.h"

extern char** environ;

namespace nimbrel::testing {

PrivatePulseAudio::PrivatePulseAudio() {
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
  // The path needs room for its terminating null. On Linux the field has 108 bytes, so 107
  // characters pass and 108 are refused here, before a shortened path could be used.
  if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error_ = "the sound server's socket path is too long: " + socketPath;
    return;
  }
  server_ = "unix:" + socketPath;

  // Only the modules it needs: no hardware detection, no session integration.
  std::vector<std::string> args = {
      "pulseaudio",
      "--daemonize=no",
      "-n",
      "--exit-idle-time=-1",
      "--disallow-exit",
      "--use-pid-file=no",
      "--log-level=error",
      "--load=module-null-sink sink_name=nullsink",
      "--load=module-null-source source_name=silent",
      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 tests for a prefix. Inherited PULSE_ settings, including a
    // PULSE_SERVER exported by another object of this class, must not influence the new server.
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("PULSE_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  // These arrays point into args and env, so neither may change from here until the child has
  // called exec.
  auto argv = execPointers(args);
  auto envp = execPointers(env);
  // The server goes with the test: a test killed at its time limit would otherwise leave it
  // running for good. (The signal follows the thread that starts the server.)
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Covers a parent that died before the death signal was armed; the child would otherwise run
    // on alone.
    if (::getppid() != parent) ::_exit(127);
    ::execvpe("pulseaudio", argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid_ < 0) {
    pid_ = -1;
    error_ = "cannot start pulseaudio";
    return;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!unixSocketAcceptsClients(socketPath)) {
    int status = 0;
    // A server that has exited will never accept a client, so the wait ends early. Its id is
    // cleared because it is already reaped; status 127 is what the child returns when exec fails.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "cannot start pulseaudio (is the pulseaudio package installed?)"
                   : "pulseaudio exited while starting";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      error_ = "pulseaudio did not accept clients within 15 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::setenv("PULSE_SERVER", server_.c_str(), 1);
}

PrivatePulseAudio::~PrivatePulseAudio() {
  stop();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

void PrivatePulseAudio::stop() {
  // Without a process there is nothing to undo: PULSE_SERVER is set only while a server is held.
  // This also makes the destructor harmless after an earlier stop.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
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

// Runs pactl to its end and collects its standard output. The caller's output is written only on
// success and may be null; on failure error_ says which step went wrong.
bool PrivatePulseAudio::pactl(const std::vector<std::string>& args, std::string* output) {
  if (!running()) {
    error_ = "the sound server is not running";
    return false;
  }
  std::vector<std::string> all = {"pactl", "--server=" + server_};
  all.insert(all.end(), args.begin(), args.end());
  int out[2];
  // Both ends close on exec, so pactl keeps only the copy that dup2 makes as its standard output.
  // A leftover write end would delay the end of file awaited below.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe for pactl";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  auto argv = execPointers(all);
  pid_t child = -1;
  // posix_spawnp returns the error number itself, so success is 0 and errno is not consulted.
  const int spawned = ::posix_spawnp(&child, "pactl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Output is drained before waitpid: a child blocked on a full pipe would never exit. The loop
  // ends at end of file, which requires the parent's own write end to be closed first, as it is
  // above.
  std::string text;
  if (spawned == 0) {
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(out[0]);
  if (spawned != 0) {
    error_ = "cannot run pactl (is the pulseaudio-utils package installed?)";
    return false;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "pactl " + (args.empty() ? std::string() : args.front()) + " failed";
    return false;
  }
  if (output) *output = text;
  return true;
}

// Returns the module id that pactl prints, which unloadModule takes later, or -1 with error_ set.
int PrivatePulseAudio::addPipeSource(const std::filesystem::path& fifo, const std::string& name) {
  std::string id;
  if (!pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo.string(),
              "format=s16le", "rate=" + std::to_string(kPipeSampleRate), "channels=1"},
             &id)) {
    return -1;
  }
  try {
    // stoi stops at the first character that is not a digit, so "23" with its newline gives 23.
    // Output without a leading number throws.
    return std::stoi(id);
  } catch (...) {
    error_ = "pactl load-module printed no module id: " + id;
    return -1;
  }
}

bool PrivatePulseAudio::unloadModule(int module) {
  return pactl({"unload-module", std::to_string(module)}, nullptr);
}

PipeTalker::PipeTalker(std::filesystem::path fifo, std::vector<std::int16_t> samples) {
  // A source unloaded while the test still speaks would end the process with SIGPIPE; a failed
  // write is enough.
  ::signal(SIGPIPE, SIG_IGN);
  thread_ = std::thread([this, fifo = std::move(fifo), samples = std::move(samples)] {
    // Opened and written without waiting, as sound in a room never waits for a listener: with
    // no source reading the FIFO (the server suspends a source nobody captures from) a block that
    // does not fit is lost. A block of 640 bytes is written whole or not at all.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a FIFO for writing without waiting fails when nobody has it open for reading, so the
    // pipe source must be loaded before the talker starts.
    if (fd < 0) {
      ok_ = false;
      return;
    }
    // One fiftieth of a second of samples; 320 samples of two bytes each make the 640 bytes
    // mentioned above.
    constexpr std::size_t kBlock = PrivatePulseAudio::kPipeSampleRate / 50;  // 20 ms
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < samples.size(); i += kBlock) {
      // The last block may be shorter than the others.
      const std::size_t n = std::min(kBlock, samples.size() - i);
      ssize_t written;
      do {
        written = ::write(fd, samples.data() + i, n * sizeof(std::int16_t));
      } while (written < 0 && errno == EINTR);
      // EAGAIN means the FIFO is full: that block is lost, but the talker carries on and still
      // counts as successful.
      if (written < 0 && errno != EAGAIN) {
        ok_ = false;
        break;
      }
      // Advances from the previous target, not from the current time, so small delays do not add
      // up over a long recording.
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    ::close(fd);
  });
}

PipeTalker::~PipeTalker() {
  finish();
}

bool PipeTalker::finish() {
  // The join comes first so that ok_ has its final value when read. The joinable test allows
  // repeated calls, such as the destructor's after the test's own.
  if (thread_.joinable()) thread_.join();
  return ok_;
}

std::vector<std::int16_t> withQuietAround(std::span<const std::int16_t> speech, double before, double after,
                                          int sampleRate) {
  // Seconds become samples, with fractions cut off: 0.5 s at 16000 Hz puts 8000 zeros in front.
  // With 3200 samples of speech and 1 s after, the result has 8000 + 3200 + 16000 = 27200 samples.
  std::vector<std::int16_t> out(static_cast<std::size_t>(before * sampleRate), 0);
  out.insert(out.end(), speech.begin(), speech.end());
  out.resize(out.size() + static_cast<std::size_t>(after * sampleRate), 0);
  return out;
}

}  // namespace nimbrel::testing
