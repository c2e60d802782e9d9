/*
 * Picks the next variant of a cue in rotation: upcoming() reads the cursor without changing it,
 * and advance() moves it once the variant was taken.
 */
#include "core/foley/foley_pool_bank.h"

namespace nimbrel {

bool FoleyPoolBank::hasPool(SoundFab3FoleyCue cue) const {
  const auto it = pools_.find(cue);
  return it != pools_.end() && !it->second.empty();
}

const FoleyBufferPtr* FoleyPoolBank::upcoming(SoundFab3FoleyCue cue) const {
  const auto it = pools_.find(cue);
  if (it == pools_.end() || it->second.empty()) return nullptr;
  const auto size = static_cast<std::int64_t>(it->second.size());
  const auto cursor = cursors_.find(cue);
  // The modulo wraps the cursor and keeps it in range if a rebuilt pool is shorter.
  const std::int64_t index = cursor == cursors_.end() ? 0 : cursor->second % size;
  return &it->second[static_cast<std::size_t>(index)];
}

// Stores the played index + 1; only called after upcoming() found the pool.
void FoleyPoolBank::advance(SoundFab3FoleyCue cue) {
  const auto size = static_cast<std::int64_t>(pools_.at(cue).size());
  auto& cursor = cursors_[cue];  // 0 when absent
  // With four variants the cursor runs 1 to 4: a stored 4 plays index 0 and becomes 1.
  cursor = cursor % size + 1;
}

std::optional<std::int64_t> FoleyPoolBank::cursor(SoundFab3FoleyCue cue) const {
  const auto it = cursors_.find(cue);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nimbrel
