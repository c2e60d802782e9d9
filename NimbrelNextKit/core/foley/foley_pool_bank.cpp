#include "core/foley/foley_pool_bank.h"

namespace nimbrel {

bool FoleyPoolBank::hasPool(SoundFab3FoleyCue cue) const {
  const auto it = pools_.find(cue);
  return it != pools_.end() && !it->second.empty();
}

const FoleyBufferPtr* FoleyPoolBank::next(SoundFab3FoleyCue cue) {
  const auto it = pools_.find(cue);
  if (it == pools_.end() || it->second.empty()) return nullptr;
  const auto size = static_cast<std::int64_t>(it->second.size());
  auto& cursor = cursors_[cue];  // 0 when absent
  const std::int64_t index = cursor % size;
  cursor = index + 1;
  return &it->second[static_cast<std::size_t>(index)];
}

std::optional<std::int64_t> FoleyPoolBank::cursor(SoundFab3FoleyCue cue) const {
  const auto it = cursors_.find(cue);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nimbrel
