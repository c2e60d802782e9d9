// A private PulseAudio server for tests on a machine without a sound card. It always has a null
// sink (sound played into it runs through the whole output path and is thrown away) and a silent
// null source (which is no microphone); on request it adds pipe sources, microphones that hear
// whatever the test writes into a FIFO. While it runs, PULSE_SERVER of this process points at it;
// it is stopped by its process id when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::testing {

class PrivatePulseAudio {
 public:
  // Samples a pipe source takes: 16 kHz, mono, signed 16-bit little-endian.
  static constexpr int kPipeSampleRate = 16000;

  PrivatePulseAudio();
  ~PrivatePulseAudio();
  PrivatePulseAudio(const PrivatePulseAudio&) = delete;
  PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

  // Whether the server is up and accepting clients; otherwise error() says why.
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  // Loads a source called `name` that plays what is written into the FIFO `fifo` (made by the
  // server). Its module id, or -1 with the reason in error().
  int addPipeSource(const std::filesystem::path& fifo, const std::string& name = "pipemic");
  // Unloads a module, as unplugging the device it made. False, with error(), when pactl fails.
  bool unloadModule(int module);

 private:
  bool pactl(const std::vector<std::string>& args, std::string* output);
  void stop();

  std::filesystem::path root_;
  std::string server_;  // "unix:" and the socket path
  pid_t pid_ = -1;
  std::string error_;
};

// Speaks into a pipe source: writes the samples into its FIFO on a thread of its own, in 20 ms
// blocks at the pace of real speech. The destructor waits for the last block.
class PipeTalker {
 public:
  PipeTalker(std::filesystem::path fifo, std::vector<std::int16_t> samples);
  ~PipeTalker();
  PipeTalker(const PipeTalker&) = delete;
  PipeTalker& operator=(const PipeTalker&) = delete;

  // Waits until every sample has been written; false if the FIFO could not be written.
  bool finish();

 private:
  std::thread thread_;
  bool ok_ = true;
};

// `speech` with `before` and `after` seconds of digital silence around it, as a microphone hears
// a command said once in a quiet room.
std::vector<std::int16_t> withQuietAround(std::span<const std::int16_t> speech, double before, double after,
                                          int sampleRate = PrivatePulseAudio::kPipeSampleRate);

}  // namespace nimbrel::testing
