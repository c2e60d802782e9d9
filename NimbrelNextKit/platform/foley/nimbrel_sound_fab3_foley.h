// The kit's sound player. Every cue is synthesised into memory when the player is created; a play
// queues the cue's next variant (round robin) on the output chain, whose low-pass filter and
// reverb follow the acoustic space. Main thread only.
//
//   auto& foley = nimbrel::NimbrelSoundFab3Foley::shared();
//   foley.setAcousticSpace(nimbrel::SoundFabAcousticSpace::outdoorOpen);
//   foley.play(nimbrel::SoundFab3FoleyCue::softCloseLatch, nimbrel::NimbrelHapticSignature::heavyLatch);
//
// Sound never fails visibly: without an audio device every play is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/foley/acoustic_space.h"
#include "core/foley/foley_pool_bank.h"
#include "core/foley/haptic_signature.h"
#include "platform/foley/foley_output_chain.h"
#include "platform/foley/foley_sink.h"

namespace nimbrel {

class NimbrelSoundFab3Foley {
 public:
  static constexpr double sampleRate = 44100.0;

  // The process-wide player on the default audio device, created on first use and kept for the
  // life of the process.
  static NimbrelSoundFab3Foley& shared();

  // A separate player on `sink`, for offline renders and tests; the game uses shared().
  explicit NimbrelSoundFab3Foley(FoleySink sink);
  ~NimbrelSoundFab3Foley();
  NimbrelSoundFab3Foley(const NimbrelSoundFab3Foley&) = delete;
  NimbrelSoundFab3Foley& operator=(const NimbrelSoundFab3Foley&) = delete;

  // Queues the cue's next variant after whatever is playing. Does nothing while muted or for a
  // cue without a pool. This version renders no haptics: `haptic` is accepted and not used.
  void play(SoundFab3FoleyCue cue, std::optional<NimbrelHapticSignature> haptic = std::nullopt);

  // Records the space and retunes a running chain; before the first play the chain is later built
  // with it.
  void setAcousticSpace(SoundFabAcousticSpace space);
  SoundFabAcousticSpace acousticSpace() const { return space_; }

  bool isMuted() const { return muted_; }
  void setMuted(bool muted) { muted_ = muted; }

  // Synthesises every pool again, replacing the old ones (variants still queued stay alive until
  // played), and reports on them.
  SoundFab3SynthesisReport buildAllPools() { return bank_.buildAllPools(); }
  const FoleyPools& pools() const { return bank_.pools(); }
  std::optional<std::int64_t> roundRobinCursor(SoundFab3FoleyCue cue) const { return bank_.cursor(cue); }

  // The output chain: absent until the first play that finds a pool, then kept for good.
  const FoleyOutputChain* outputChain() const { return chain_.get(); }

  // Offline sinks: ends the render after `tailSeconds` of reverb tail and returns what the chain
  // produced. Absent for the device, when nothing was played, or when the render failed.
  std::optional<FoleyRender> finishRendering(double tailSeconds = 1.5);

 private:
  FoleySink sink_;
  FoleyPoolBank bank_;
  bool muted_ = false;
  SoundFabAcousticSpace space_ = SoundFabAcousticSpace::studioIndoor;
  std::unique_ptr<FoleyOutputChain> chain_;
};

}  // namespace nimbrel
