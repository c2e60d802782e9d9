// The machine's physical memory, for the core's decisions that depend on it (the radiance
// cache's recommended frame rate).
#pragma once

#include <cstdint>

namespace nimbrel {

// Physical memory in bytes as the kernel reports it (MemTotal), 0 when unknown.
std::uint64_t physicalMemoryBytes();

}  // namespace nimbrel
