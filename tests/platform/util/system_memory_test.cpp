// The memory figure handed to the core is the kernel's MemTotal.
#include "platform/util/system_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(SystemMemory, IsTheKernelsMemTotal) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  std::uint64_t kib = 0;
  while (meminfo >> key >> kib >> unit && key != "MemTotal:") {
  }
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_EQ(nimbrel::physicalMemoryBytes(), kib * 1024);
}
