/*
 * Forks a child with pipes on stdin and stdout and a temporary file for stderr, then lets the
 * caller exchange text with it and collect its exit status. The parent's pipe ends are in_ and
 * out_, with -1 meaning closed, and stdout read beyond the current line waits in buffered_. wait()
 * and terminate() store the result in status_ once the child is reaped; from then on its process
 * id is no longer signalled or waited for.
 */
#include "spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "exec_support.h"

extern char** environ;

namespace nimbrel::testing {

namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra) {
      const auto eq = x.find('=');
      // The '=' is compared too: an extra PATH=/x drops an inherited PATH=/bin, their first five
      // characters being equal, but keeps PATHS=1.
      if (entry.compare(0, eq + 1, x, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  char pattern[] = "/tmp/nimbrel-child-err-XXXXXX";
  const int err = ::mkstemp(pattern);
  errFile_ = pattern;
  // Strings and pointer arrays are built before fork(), because in the child of a threaded process
  // the heap's lock may still be held by a thread that no longer exists.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environmentWith(options.extraEnvironment);
  auto argp = execPointers(args);
  auto envp = execPointers(env);
  const std::string netns = options.networkNamespace.empty() ? "" : "/run/netns/" + options.networkNamespace;
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come; a changed parent id
    // reveals that case.
    if (::getppid() != parent) ::_exit(127);
    if (!netns.empty()) {
      const int fd = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
    }
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (err >= 0) ::close(err);
  // The child's ends are closed in this process, so readLine() can see end of file once the child
  // side has closed stdout.
  in_ = in[1];
  out_ = out[0];
  if (pid_ < 0) pid_ = -1;
}

SpawnedProcess::~SpawnedProcess() {
  if (pid_ > 0 && !status_) terminate();
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  std::error_code ec;
  std::filesystem::remove(errFile_, ec);
}

bool SpawnedProcess::write(const std::string& text) {
  if (in_ < 0) return false;
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored for the whole process, writing to a child that has gone fails with an
  // error and gives false. A pipe may take only part of the text, hence the loop.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SpawnedProcess::closeStdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<std::string> SpawnedProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Buffered text is searched before the time is checked, so a line already read is returned
    // even with a limit of 0. If one read brings two lines, the second stays for the next call.
    const auto feed = buffered_.find('\n');
    if (feed != std::string::npos) {
      std::string line = buffered_.substr(0, feed);
      buffered_.erase(0, feed + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<int> SpawnedProcess::wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

int SpawnedProcess::terminate(std::chrono::milliseconds limit) {
  if (status_) return *status_;
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  // A program that handles SIGTERM and exits with 0 gives 0 here; one that dies of the signal
  // gives -1, as wait() records for a child without an exit status.
  if (const auto s = wait(limit)) return *s;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = -1;
  return -1;
}

std::string SpawnedProcess::errorOutput() const {
  std::ifstream in(errFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Closing stdin at once gives a program that reads it end of file instead of a wait for input. A
// program that cannot be executed shows up as 127, the forked child's own exit status.
int runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  SpawnedProcess p(argv);
  p.closeStdin();
  if (const auto s = p.wait(limit)) return *s;
  p.terminate();
  return -1;
}

}  // namespace nimbrel::testing
