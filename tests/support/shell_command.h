// Runs a shell command line for a test and keeps what it printed: its exit status, its stdout, and
// its stderr (sent to a file, read back and removed).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace nimbrel::testing {

struct ShellResult {
  int status = -1;  // the exit status; -1 when the command could not run or did not exit
  std::string out;
  std::string err;
};

// `command` must not redirect stderr itself; `errFile` is a scratch path for it.
inline ShellResult runShellCommand(const std::string& command, const std::filesystem::path& errFile) {
  ShellResult r;
  FILE* pipe = ::popen((command + " 2>'" + errFile.string() + "'").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::error_code ec;
  std::filesystem::remove(errFile, ec);
  return r;
}

}  // namespace nimbrel::testing
