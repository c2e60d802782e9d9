// The sun-shadow depth atlas (2048 × 1024, 32-bit float depth) and the light matrices of its two
// cascades. The kit computes the matrices; it does not render into the atlas itself.
#pragma once

#include <memory>

#include "core/gpu/cascaded_shadow_matrices.h"
#include "platform/gpu/gpu_texture.h"
#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel {

class CascadedVirtualShadowAtlas {
 public:
  static constexpr std::uint32_t atlasWidth = 2048;
  static constexpr std::uint32_t atlasHeight = 1024;

  // No object without a device. The atlas texture is made here; it is absent when the device
  // cannot make it.
  static std::unique_ptr<CascadedVirtualShadowAtlas> create(std::shared_ptr<VulkanComputeDevice> device);

  const GpuTexture* atlasTexture() const { return atlasTexture_.get(); }
  const CascadedVSMUniforms& lastUniforms() const { return lastUniforms_; }

  // Both cascades for the camera; the result is also kept as lastUniforms().
  const CascadedVSMUniforms& updateCascades(const Vec3f& sunDir, const Vec3f& cameraPos,
                                            const Vec3f& cameraForward);
  static Mat4f orthoLightVP(const Vec3f& sunDir, const Vec3f& focus, float halfExtent) {
    return CascadedShadowMatrices::orthoLightVP(sunDir, focus, halfExtent);
  }

 private:
  explicit CascadedVirtualShadowAtlas(std::shared_ptr<VulkanComputeDevice> device)
      : device_(std::move(device)) {}
  std::shared_ptr<VulkanComputeDevice> device_;
  std::unique_ptr<GpuTexture> atlasTexture_;
  CascadedVSMUniforms lastUniforms_;
};

}  // namespace nimbrel
