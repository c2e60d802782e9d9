// A 2D texture in device memory (image, memory and view), not mipmapped, and the transfers that
// fill it from and read it back to the CPU. Textures the kernels use live in the GENERAL layout.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/util/mat4.h"
#include "core/util/vec.h"
#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel {

class GpuTexture {
 public:
  // Nothing (with `error`) for a zero size, a side beyond the device's limit, a format the
  // device cannot use this way, or too little memory.
  static std::unique_ptr<GpuTexture> create(std::shared_ptr<VulkanComputeDevice> device, std::uint32_t width,
                                            std::uint32_t height, VkFormat format, VkImageUsageFlags usage,
                                            std::string* error = nullptr);
  // The two inputs of the accumulation kernel: a colour frame in the device's colour format and
  // a position frame (R32G32B32A32_SFLOAT).
  static std::unique_ptr<GpuTexture> createColour(std::shared_ptr<VulkanComputeDevice> device,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::string* error = nullptr);
  static std::unique_ptr<GpuTexture> createPosition(std::shared_ptr<VulkanComputeDevice> device,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::string* error = nullptr);
  ~GpuTexture();
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  VkFormat format() const { return format_; }
  VkImage image() const { return image_; }
  VkImageView view() const { return view_; }

 private:
  GpuTexture() = default;
  std::shared_ptr<VulkanComputeDevice> device_;
  VkImage image_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  VkImageView view_ = VK_NULL_HANDLE;
  VkFormat format_ = VK_FORMAT_UNDEFINED;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// Transfers, each run to completion; the texture ends in the GENERAL layout. Colour is given and
// returned as B, G, R, A bytes whatever the texture's 8-bit format.
bool uploadColourBGRA(VulkanComputeDevice& device, GpuTexture& texture, std::span<const std::uint8_t> bgra,
                      std::string* error = nullptr);
bool uploadPositions(VulkanComputeDevice& device, GpuTexture& texture, std::span<const Vec4f> positions,
                     std::string* error = nullptr);
std::optional<std::vector<std::uint8_t>> readColourBGRA(VulkanComputeDevice& device,
                                                        const GpuTexture& texture,
                                                        std::string* error = nullptr);
// A two-channel 16-bit float texture as (x, y) pairs.
std::optional<std::vector<Vec2f>> readMotion(VulkanComputeDevice& device, const GpuTexture& texture,
                                             std::string* error = nullptr);

}  // namespace nimbrel
