// Size limit of a portfolio record read back from a store.
#pragma once

#include <cstddef>

namespace nimbrel {

// Records above this size are not read (the stores hold at most 4 MiB per key).
inline constexpr std::size_t kMaxStoredRecordBytes = 4u << 20;

}  // namespace nimbrel
