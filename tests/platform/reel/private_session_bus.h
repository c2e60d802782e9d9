// A D-Bus session bus of this test program's own (dbus-daemon --session), so calls to desktop
// services reach only what the test registers there. Started before Qt first touches the bus;
// the daemon is stopped by its process id.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace nimbrel::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    FILE* out =
        ::popen("dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = trimmed(line);
    if (std::fgets(line, sizeof line, out)) pid_ = static_cast<pid_t>(std::atol(line));
    ::pclose(out);
    if (ok()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ok() const { return !address_.empty() && pid_ > 0; }
  const std::string& address() const { return address_; }

 private:
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace nimbrel::testing
