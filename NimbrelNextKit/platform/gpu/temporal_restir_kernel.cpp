/*
 * Carries the GLSL that accumulates one pixel per invocation, and compiles such text to SPIR-V
 * when asked. The kernel projects a pixel's stored position with the previous matrix, takes the
 * offset from the current pixel centre as motion, and mixes the history colour found there with
 * the current one. It keeps the current colour when the position is marked invalid (w at most
 * 0.5), lies too near or behind the previous view, falls outside the previous image, or history is
 * to be ignored. The blend weight is held between 0.08 and 1, so a request of 0.02 still takes 8%
 * of the current colour.
 */
#include "platform/gpu/temporal_restir_kernel.h"

#include <shaderc/shaderc.hpp>

#include "core/gpu/spirv_entry_point.h"

namespace nimbrel {

// One thread per pixel. Inputs are read with texelFetch (no filtering), so any colour format the
// device can sample works; outputs are storage images. The constant block's offsets are spelled
// out: the compiler rejects them if std140 would place a member elsewhere.
const std::string_view kTemporalReSTIRKernelSource = R"glsl(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D gPosTex;
layout(set = 0, binding = 1) uniform sampler2D currentColorTex;
layout(set = 0, binding = 2) uniform sampler2D historyTex;
layout(set = 0, binding = 3 NM_OUTPUT_FORMAT) uniform writeonly image2D outputTex;
layout(set = 0, binding = 4 NM_MOTION_FORMAT) uniform writeonly image2D motionTex;

layout(std140, set = 1, binding = 0) uniform ReSTIRUniforms {
  layout(offset = 0) mat4 prevViewProj;
  layout(offset = 64) uint width;
  layout(offset = 68) uint height;
  layout(offset = 72) float blendAlpha;
  layout(offset = 76) uint resetHistory;
} u;

void main() {
  if (gl_GlobalInvocationID.x >= u.width || gl_GlobalInvocationID.y >= u.height) return;
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 last = ivec2(int(u.width) - 1, int(u.height) - 1);
  vec2 size = vec2(float(u.width), float(u.height));

  vec4 c = texelFetch(currentColorTex, p, 0);
  vec4 g = texelFetch(gPosTex, p, 0);
  precise vec2 curUV = (vec2(p) + 0.5) / size;
  vec2 m = vec2(0.0);
  vec3 r = c.rgb;

  if (g.w > 0.5) {
    precise vec4 clip = u.prevViewProj * vec4(g.xyz, 1.0);
    if (clip.w > 0.05) {
      precise vec2 prevNDC = clip.xy / clip.w;
      precise vec2 prevUV = vec2(prevNDC.x * 0.5 + 0.5, 0.5 - prevNDC.y * 0.5);
      m = prevUV - curUV;

      vec3 lo = c.rgb;
      vec3 hi = c.rgb;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;  // the centre is c
          vec3 n = texelFetch(currentColorTex, clamp(p + ivec2(dx, dy), ivec2(0), last), 0).rgb;
          lo = min(lo, n);
          hi = max(hi, n);
        }
      }

      if (u.resetHistory == 0u && prevUV.x >= 0.0 && prevUV.x <= 1.0 && prevUV.y >= 0.0 && prevUV.y <= 1.0) {
        ivec2 hp = clamp(ivec2(prevUV * size), ivec2(0), last);
        vec3 h = clamp(texelFetch(historyTex, hp, 0).rgb, lo - 0.04, hi + 0.04);
        float a = clamp(u.blendAlpha, 0.08, 1.0);
        precise vec3 blended = h + (c.rgb - h) * a;
        r = blended;
      }
    }
  }

  imageStore(motionTex, p, vec4(m, 0.0, 1.0));
  imageStore(outputTex, p, vec4(r, 1.0));
}
)glsl";

// Returns either SPIR-V with an empty error or an empty vector with a reason; callers test the
// vector.
CompiledKernel compileTemporalReSTIRKernel(std::string_view source, bool writesWithoutFormat) {
  CompiledKernel out;
  shaderc::Compiler compiler;
  if (!compiler.IsValid()) {
    out.error = "the shader compiler did not start";
    return out;
  }
  shaderc::CompileOptions options;
  // Matches the Vulkan version the device code insists on, so the generated SPIR-V is of a version
  // such a device accepts.
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  options.SetOptimizationLevel(shaderc_optimization_level_performance);
  // The text lands inside a layout(...) list after the binding number, hence the leading comma. An
  // empty value leaves the image without a declared format.
  options.AddMacroDefinition("NM_OUTPUT_FORMAT", writesWithoutFormat ? "" : ", rgba8");
  options.AddMacroDefinition("NM_MOTION_FORMAT", writesWithoutFormat ? "" : ", rg16f");
  // The length is passed along, so the source view need not be null-terminated. GLSL requires the
  // entry point to be called main.
  const shaderc::SpvCompilationResult result =
      compiler.CompileGlslToSpv(source.data(), source.size(), shaderc_compute_shader,
                                "nm_temporal_restir_accumulate.comp", "main", options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
    out.error = result.GetErrorMessage();
    // Keeps the promise that a failure carries a reason, even if the compiler gives none.
    if (out.error.empty()) out.error = "the kernel did not compile";
    return out;
  }
  const std::vector<std::uint32_t> spirv(result.cbegin(), result.cend());
  // The pipeline looks the entry point up by kTemporalReSTIRKernelName, so the name in the module
  // must be changed to match.
  auto renamed = renameSpirvEntryPoint(spirv, "main", kTemporalReSTIRKernelName);
  if (!renamed) {
    out.error = "the compiled kernel has no entry point";
    return out;
  }
  out.spirv = std::move(*renamed);
  return out;
}

}  // namespace nimbrel
