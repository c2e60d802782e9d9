/*
 * Makes the atlas object with its depth texture and forwards each camera update to the shared
 * matrix code, keeping the latest result.
 */
#include "platform/gpu/cascaded_virtual_shadow_atlas.h"

namespace nimbrel {

std::unique_ptr<CascadedVirtualShadowAtlas> CascadedVirtualShadowAtlas::create(
    std::shared_ptr<VulkanComputeDevice> device) {
  if (!device) return nullptr;
  std::unique_ptr<CascadedVirtualShadowAtlas> self(new CascadedVirtualShadowAtlas(device));
  // No error string is passed, so a failed texture shows only as a null atlasTexture().
  self->atlasTexture_ =
      GpuTexture::create(device, atlasWidth, atlasHeight, VK_FORMAT_D32_SFLOAT,
                         VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
  return self;
}

const CascadedVSMUniforms& CascadedVirtualShadowAtlas::updateCascades(const Vec3f& sunDir,
                                                                      const Vec3f& cameraPos,
                                                                      const Vec3f& cameraForward) {
  lastUniforms_ = CascadedShadowMatrices::updateCascades(sunDir, cameraPos, cameraForward);
  // Refers to the member: the next call overwrites it.
  return lastUniforms_;
}

}  // namespace nimbrel
