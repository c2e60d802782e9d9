// The temporal accumulation kernel: GLSL compute source that the kit carries, and its
// compilation to SPIR-V at run time (shaderc) with the entry point "nm_temporal_restir_accumulate".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

inline constexpr std::string_view kTemporalReSTIRKernelName = "nm_temporal_restir_accumulate";

// The kernel's GLSL text. NM_OUTPUT_FORMAT and NM_MOTION_FORMAT are defined at compile time:
// empty where the device writes storage images without a declared format, else ", rgba8" and
// ", rg16f".
extern const std::string_view kTemporalReSTIRKernelSource;

struct CompiledKernel {
  std::vector<std::uint32_t> spirv;  // empty on failure
  std::string error;
};

// Compiles `source` for Vulkan 1.3 and names its entry point kTemporalReSTIRKernelName.
// `writesWithoutFormat` picks the output declarations (see above).
CompiledKernel compileTemporalReSTIRKernel(std::string_view source, bool writesWithoutFormat);

}  // namespace nimbrel
