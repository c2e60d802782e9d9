#include "platform/foley/nimbrel_sound_fab3_foley.h"

#include <chrono>
#include <cstdlib>

namespace nimbrel {

namespace {

NimbrelSoundFab3Foley* sharedPlayer = nullptr;

// The device starts on a GStreamer thread, which loads the sink's plugins as it probes them. A
// plugin loaded while the process exits would have its libraries' constructors run again after
// the dynamic linker has finalised them (GLib's type system then aborts), so exit waits for the
// start to settle, for a bounded time.
void settleSharedStartBeforeExit() {
  if (const FoleyOutputChain* chain = sharedPlayer ? sharedPlayer->outputChain() : nullptr) {
    chain->waitForStart(std::chrono::seconds(3));
  }
}

}  // namespace

NimbrelSoundFab3Foley& NimbrelSoundFab3Foley::shared() {
  // Never destroyed: the audio thread may still be reading buffers while the process exits.
  static auto* const instance = [] {
    sharedPlayer = new NimbrelSoundFab3Foley(FoleySink::device());
    std::atexit(&settleSharedStartBeforeExit);
    return sharedPlayer;
  }();
  return *instance;
}

NimbrelSoundFab3Foley::NimbrelSoundFab3Foley(FoleySink sink) : sink_(std::move(sink)) {
  bank_.buildAllPools();
  FoleyOutputChain::initializeGstreamer();
}

// The chain goes first: it stops the audio thread before the pools it reads are released.
NimbrelSoundFab3Foley::~NimbrelSoundFab3Foley() {
  chain_.reset();
}

void NimbrelSoundFab3Foley::play(SoundFab3FoleyCue cue, std::optional<NimbrelHapticSignature> /*haptic*/) {
  if (muted_ || !bank_.hasPool(cue)) return;
  // Built once, at the first play that has something to play; never rebuilt, even if it failed.
  if (!chain_) chain_ = std::make_unique<FoleyOutputChain>(sink_, space_);
  // A play the full queue turns away leaves the cue's round robin where it was.
  bank_.playNext(cue, [this](const FoleyBufferPtr& variant) { return chain_->schedule(variant); });
}

void NimbrelSoundFab3Foley::setAcousticSpace(SoundFabAcousticSpace space) {
  space_ = space;
  if (chain_) chain_->retune(space);
}

std::optional<FoleyRender> NimbrelSoundFab3Foley::finishRendering(double tailSeconds) {
  if (!chain_) return std::nullopt;
  return chain_->finish(tailSeconds);
}

}  // namespace nimbrel
