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

  // The cue's next variant in round-robin order (0, 1, 2, 3, 0, …), advancing its cursor; null
  // when the cue has no pool, and then the cursor is left alone.
  const FoleyBufferPtr* next(SoundFab3FoleyCue cue);

  // The stored cursor (index of the last variant played + 1), absent until the cue is played.
  std::optional<std::int64_t> cursor(SoundFab3FoleyCue cue) const;

 private:
  FoleyPools pools_;
  std::map<SoundFab3FoleyCue, std::int64_t> cursors_;
};

}  // namespace nimbrel
