// Temporal accumulation on the GPU: blends each frame with the reprojected result of the earlier
// frames (history clamped to the current frame's 3 × 3 neighbourhood) and writes per-pixel
// motion vectors. One compute dispatch and one texture copy per frame. Used by one thread at a
// time.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/mat4.h"
#include "platform/gpu/gpu_texture.h"
#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel {

class TemporalReSTIRAccumulator {
 public:
  // No object without a device. Otherwise the object is always made; when the kernel does not
  // compile or its pipeline cannot be built, it is not ready and passes every frame through.
  static std::unique_ptr<TemporalReSTIRAccumulator> create(std::shared_ptr<VulkanComputeDevice> device);
  // The same with another kernel text (it must keep the bindings and the entry point).
  static std::unique_ptr<TemporalReSTIRAccumulator> create(std::shared_ptr<VulkanComputeDevice> device,
                                                           std::string_view kernelSource);
  ~TemporalReSTIRAccumulator();
  TemporalReSTIRAccumulator(const TemporalReSTIRAccumulator&) = delete;
  TemporalReSTIRAccumulator& operator=(const TemporalReSTIRAccumulator&) = delete;

  bool isReady() const { return pipeline_ != VK_NULL_HANDLE; }
  // Why the pipeline is missing (empty when ready).
  const std::string& pipelineStatus() const { return pipelineStatus_; }
  const GpuTexture* motionTexture() const { return motionTex_.get(); }
  void reset() { hasHistory_ = false; }

  // Records one frame into `commandBuffer` (null: the frame passes through) and returns the
  // texture that holds the frame to show: the accumulator's output, or `currentColorTex`
  // unchanged when the frame cannot be accumulated (not ready, no textures for its size, or a
  // position texture of another size). Both inputs must be in the GENERAL layout when the
  // commands run. Record the frames of one size change into command buffers that are submitted
  // before the size changes again: the textures of the size before are kept until then.
  const GpuTexture& encodeTemporalAccumulate(VkCommandBuffer commandBuffer, const GpuTexture& gPosTex,
                                             const GpuTexture& currentColorTex, const Mat4f& currentViewProj,
                                             float blendAlpha);

 private:
  explicit TemporalReSTIRAccumulator(std::shared_ptr<VulkanComputeDevice> device);
  bool buildPipeline(std::string_view kernelSource);
  void ensureTextures(std::uint32_t width, std::uint32_t height);

  std::shared_ptr<VulkanComputeDevice> device_;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout textureLayout_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout uniformLayout_ = VK_NULL_HANDLE;
  VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkBuffer uniformBuffer_ = VK_NULL_HANDLE;
  VkDeviceMemory uniformMemory_ = VK_NULL_HANDLE;
  VkDescriptorPool descriptorPool_ = VK_NULL_HANDLE;
  VkDescriptorSet uniformSet_ = VK_NULL_HANDLE;
  std::string pipelineStatus_;

  std::unique_ptr<GpuTexture> historyTex_;
  std::unique_ptr<GpuTexture> outputTex_;
  std::unique_ptr<GpuTexture> motionTex_;
  std::array<std::unique_ptr<GpuTexture>, 3> retired_;  // the textures of the size before
  bool texturesUndefined_ = false;                      // new textures not yet in GENERAL
  Mat4f prevViewProj_;
  bool hasHistory_ = false;
  std::uint32_t cachedW_ = 0;
  std::uint32_t cachedH_ = 0;
};

}  // namespace nimbrel
