// The synthesised pools and the per-cue round-robin cursors that pick the next variant.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "core/foley/foley_synthesis.h"

namespace nimbrel {

class FoleyPoolBank {
 public:
  // Synthesises every pool, replacing the old lists. Buffers already handed out stay alive
  // with whoever holds them.
  SoundFab3SynthesisReport buildAllPools() { return buildFoleyPools(pools_); }

  const FoleyPools& pools() const { return pools_; }
  bool hasPool(SoundFab3FoleyCue cue) const;

  // Offers the cue's next variant in round-robin order (0, 1, 2, 3, 0, …) to `take`, which
  // returns whether it queued it. The cursor moves on only for a variant that was taken, so a
  // play turned away (a full queue) leaves the order as it was and the next play offers the
  // same variant again. False when the cue has no pool (`take` is not called) or `take` turned
  // the variant away.
  template <class Take>
  bool playNext(SoundFab3FoleyCue cue, Take&& take) {
    const FoleyBufferPtr* variant = upcoming(cue);
    if (variant == nullptr || !take(*variant)) return false;
    advance(cue);
    return true;
  }

  // The stored cursor (index of the last variant played + 1), absent until the cue is played.
  std::optional<std::int64_t> cursor(SoundFab3FoleyCue cue) const;

 private:
  const FoleyBufferPtr* upcoming(SoundFab3FoleyCue cue) const;  // null without a pool
  void advance(SoundFab3FoleyCue cue);

  FoleyPools pools_;
  std::map<SoundFab3FoleyCue, std::int64_t> cursors_;
};

}  // namespace nimbrel
