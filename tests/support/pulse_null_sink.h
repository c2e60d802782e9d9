// A private PulseAudio server with one null sink, so a test plays sound for real (through the
// whole output path) on a machine without a sound card. While it runs, PULSE_SERVER of this
// process points at it; it is stopped by its process id when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace nimbrel::testing {

class PulseNullSink {
 public:
  PulseNullSink();
  ~PulseNullSink();
  PulseNullSink(const PulseNullSink&) = delete;
  PulseNullSink& operator=(const PulseNullSink&) = delete;

  // Whether the server is up and accepting clients; otherwise error() says why.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void stop();

  std::filesystem::path root_;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace nimbrel::testing
