// A program run by a test with pipes on its stdin and stdout (stderr is kept in a file), optionally
// inside a named network namespace. It is stopped by its process id when the object goes, and
// with the test process if that dies first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::testing {

struct SpawnOptions {
  std::vector<std::string> extraEnvironment;  // "NAME=value" entries added to (or replacing) ours
  std::string networkNamespace;               // a name under /run/netns; empty: ours
};

class SpawnedProcess {
 public:
  SpawnedProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  bool write(const std::string& text);
  void closeStdin();
  // The next line of stdout (without its line feed), or nothing if none came within `limit`.
  std::optional<std::string> readLine(std::chrono::milliseconds limit);
  // Sends SIGTERM and waits for the exit status (SIGKILL after `limit`); -1 if it was killed.
  int terminate(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits for the program to end by itself: its exit status, or nothing after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  std::string errorOutput() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
  std::filesystem::path errFile_;
  std::optional<int> status_;
};

// Runs a program to its end (at most `limit`); its exit status, or -1.
int runProgram(const std::vector<std::string>& argv,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace nimbrel::testing
