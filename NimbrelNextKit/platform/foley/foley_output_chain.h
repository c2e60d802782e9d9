// The foley output: one GStreamer pipeline that plays queued variants one after another through
// a low-pass filter and a reverb tuned by the acoustic space.
//
//   appsrc (F32LE, 2 channels, 44,100 Hz, one plane per channel)
//     → audioconvert → audiocheblimit (low-pass) → freeverb → sink
//
// The sink is the default device, or for offline renders an appsink (memory) or wavenc + fdsink
// into a temporary file that finish() moves over the destination once the render is complete.
// Plays are handed to the audio thread through a lock-free ring; the audio thread wraps the
// immutable sample planes without copying them. While the device runs with nothing queued the
// audio thread feeds short blocks of silence, so the reverb tail rings out as on any running
// audio engine, and a play starts within about one block. A device chain starts on a GStreamer
// worker thread so opening the device never blocks the caller; if it cannot start, it stays as it
// is and every play is dropped silently.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foley/acoustic_space.h"
#include "core/foley/foley_play_queue.h"
#include "platform/foley/foley_sink.h"
#include "platform/storage/pending_output_file.h"

typedef struct _GstElement GstElement;

namespace nimbrel {

// What an offline render produced.
struct FoleyRender {
  std::int64_t frames = 0;         // stereo frames that went through the chain, tail included
  std::vector<float> interleaved;  // the chain's output, L R L R … (memory sink only)
};

class FoleyOutputChain {
 public:
  // Freeverb settings for a medium room: feedback 0.28 × 0.4 + 0.7 ≈ 0.81 on delay lines of
  // 25–37 ms decays in about a second, and damping 0.5 darkens the tail as soft furnishings would.
  static constexpr float kRoomSize = 0.4f;
  static constexpr float kDamping = 0.5f;
  // Order of the Chebyshev low-pass: two poles, the 12 dB per octave of a single EQ band.
  static constexpr int kLowPassPoles = 2;
  // Silence fed to an idle device: 10 ms blocks.
  static constexpr int kIdleBlockFrames = 441;
  // Longest reverb tail an offline render appends.
  static constexpr double kMaxTailSeconds = 10.0;

  // Loads GStreamer and its plugin registry if nobody has yet. The player calls it when it is
  // created, so the first play does not pay for it. False when GStreamer cannot start.
  static bool initializeGstreamer();

  // Builds the pipeline for `space` and starts it (a device on a worker thread, an offline
  // render right away; an offline render then waits for its plays until finish()).
  FoleyOutputChain(const FoleySink& sink, SoundFabAcousticSpace space);
  ~FoleyOutputChain();
  FoleyOutputChain(const FoleyOutputChain&) = delete;
  FoleyOutputChain& operator=(const FoleyOutputChain&) = delete;

  // Queues a variant after whatever is queued. Never blocks and never allocates sample memory.
  // False when it is turned away because 64 plays are already waiting. A chain that cannot play
  // (failed, or finished) takes every play and drops it silently, as a stopped player would.
  bool schedule(const FoleyBufferPtr& buffer);

  // Retunes the running filter and reverb.
  void retune(SoundFabAcousticSpace space);

  // The settings the elements hold now (read back from them).
  float lowPassCutoffHz() const;
  float reverbWetDryPercent() const;

  // True once the chain is known not to play: an element was missing, the device did not
  // open, or the stream stopped with an error.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // True once the start attempt has returned, whatever its outcome.
  bool startSettled() const { return startSettled_.load(std::memory_order_acquire); }
  // Blocks until the start attempt has returned or `limit` has passed; true if it returned.
  bool waitForStart(std::chrono::milliseconds limit) const;
  std::size_t waitingPlays() const { return queue_.size(); }

  // Offline renders only: appends `tailSeconds` of silence (clamped to 0…10 s) so the reverb
  // can ring out, ends the stream, waits for the sink to take everything and stops the
  // pipeline; a WAV file is then flushed to the disk and moved over its destination. Absent for
  // a device chain, a failed chain, a file that could not be written, or a second call.
  std::optional<FoleyRender> finish(double tailSeconds);

  // Why an offline render failed, when known (the file that could not be created, written or
  // put in place, or the stream's own error); empty otherwise.
  const std::string& error() const { return error_; }

 private:
  struct Callbacks;

  bool build(const FoleySink& sink, SoundFabAcousticSpace space);
  void feed();  // audio thread: one need-data request
  void pushPlanes(const float* planes, std::int64_t frames, FoleyBufferPtr owner);
  void wake();

  FoleySink::Kind kind_;
  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstElement* lowPass_ = nullptr;
  GstElement* reverb_ = nullptr;

  FoleyPlayQueue queue_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> startSettled_{false};
  std::atomic<bool> finishing_{false};       // offline: no more plays, append the tail and end
  std::atomic<bool> closing_{false};         // shutting down: the audio thread must not wait
  std::atomic<std::uint32_t> signal_{0};     // bumped whenever the audio thread should look again
  bool finished_ = false;                    // main thread only
  std::unique_ptr<PendingOutputFile> file_;  // WAV renders: where the sink writes until finish()
  std::string error_;                        // main thread only

  // Audio thread only until the stream has ended.
  std::int64_t streamFrames_ = 0;
  std::int64_t tailFrames_ = 0;  // written before finishing_ is set
  bool tailSent_ = false;
  std::vector<float> captured_;
};

}  // namespace nimbrel
