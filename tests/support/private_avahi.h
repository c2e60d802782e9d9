// A private Avahi daemon for DNS-SD tests: its own system D-Bus (a dbus-daemon listening on a
// socket in a scratch folder) and an avahi-daemon on that bus, in a mount namespace of its own so
// that its fixed run-time folder never meets another daemon's. Optionally both run inside a named
// network namespace. Ready once a client can talk to the daemon; stopped by process id when the
// object goes (and with the test process if that dies first).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace nimbrel::testing {

class PrivateAvahi {
 public:
  // `networkNamespace`: a name under /run/netns, or empty for the test's own network.
  // `interfaces`: the interfaces the daemon may use ("lo" keeps a test off real networks); empty
  // for every interface.
  // `publishAddresses` false: the daemon announces no address records, so that it can run beside
  // another daemon on the same interface (the two would claim the same reverse-lookup names);
  // its services then cannot be resolved.
  explicit PrivateAvahi(const std::string& networkNamespace = {}, const std::string& interfaces = "lo",
                        bool publishAddresses = true);
  ~PrivateAvahi();
  PrivateAvahi(const PrivateAvahi&) = delete;
  PrivateAvahi& operator=(const PrivateAvahi&) = delete;

  bool running() const { return avahiPid_ > 0; }
  const std::string& error() const { return error_; }
  // "unix:path=...": the value of DBUS_SYSTEM_BUS_ADDRESS for clients of this daemon.
  const std::string& busAddress() const { return busAddress_; }
  // Points DBUS_SYSTEM_BUS_ADDRESS of this process at the daemon (until the object goes). Only
  // before this process first talks to a system bus: libdbus reads the address once per process.
  // Other programs started by the test take busAddress() in their environment.
  void useInThisProcess();
  // Stops the avahi-daemon and leaves the bus running, as when the daemon is stopped on a machine.
  void stopDaemon();

 private:
  bool waitUntilReady();
  void stop();

  std::filesystem::path root_;
  std::string busAddress_;
  pid_t busPid_ = -1;
  pid_t avahiPid_ = -1;
  std::string error_;
  bool exported_ = false;
};

}  // namespace nimbrel::testing
