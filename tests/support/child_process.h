// Runs a piece of a test in a child process, for work that may block: a test that finds it hung
// fails instead of hanging the whole run.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace nimbrel::testing {

// The exit status of `body` run in a child process (0 when it returns true, 1 when it returns
// false, or whatever it passes to _Exit itself), or -1 if it was still running after `limit`,
// in which case it is killed.
inline int exitStatusWithin(std::chrono::milliseconds limit, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) std::_Exit(body() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

}  // namespace nimbrel::testing
