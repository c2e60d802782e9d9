// Where the foley output chain sends its sound: the default audio device, or, for tests and
// offline renders, memory or a WAV file.
#pragma once

#include <string>

namespace nimbrel {

struct FoleySink {
  enum class Kind {
    device,   // the system's default output, paced in real time
    memory,   // 32-bit float stereo samples kept in memory, rendered as fast as possible
    wavFile,  // a 16-bit stereo WAV file, rendered as fast as possible
  };

  Kind kind = Kind::device;
  // The GStreamer sink used for `device` (normally "autoaudiosink"); the file path for `wavFile`.
  std::string target = "autoaudiosink";

  static FoleySink device(std::string element = "autoaudiosink") {
    return {Kind::device, std::move(element)};
  }
  static FoleySink memory() { return {Kind::memory, {}}; }
  static FoleySink wavFile(std::string path) { return {Kind::wavFile, std::move(path)}; }

  bool rendersOffline() const { return kind != Kind::device; }
};

}  // namespace nimbrel
