// Our GPU device: a Vulkan 1.3 instance, one physical device, one compute queue and a command
// pool. Any Vulkan driver will do; Mesa's CPU driver (lavapipe) runs it without a display.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel {

struct GpuDeviceOptions {
  // Take the first usable device whose name contains this text; empty: the first usable device
  // in the order discrete, integrated, virtual, CPU.
  std::string deviceNameContains;
  // Turn on the Khronos validation layer, with synchronisation checks, when it is installed. Its
  // error messages are collected (validationMessages()).
  bool validation = false;
};

struct GpuDeviceSummary {
  std::string name;
  std::string type;  // "discrete", "integrated", "virtual", "cpu" or "other"
  std::string driverName;
  std::string driverInfo;
  std::string apiVersion;  // "1.3.230"
  bool usable = false;     // Vulkan 1.3 with a compute queue and synchronization2
  std::string whyNotUsable;
};

class VulkanComputeDevice;

// One primary command buffer from the device's pool, recording from the start. Run it with
// VulkanComputeDevice::submitAndWait.
class GpuCommandBuffer {
 public:
  GpuCommandBuffer(std::shared_ptr<VulkanComputeDevice> device, VkCommandBuffer buffer);
  ~GpuCommandBuffer();
  GpuCommandBuffer(GpuCommandBuffer&& other) noexcept;
  GpuCommandBuffer& operator=(GpuCommandBuffer&&) = delete;
  GpuCommandBuffer(const GpuCommandBuffer&) = delete;

  VkCommandBuffer handle() const { return buffer_; }

 private:
  std::shared_ptr<VulkanComputeDevice> device_;
  VkCommandBuffer buffer_ = VK_NULL_HANDLE;
};

class VulkanComputeDevice : public std::enable_shared_from_this<VulkanComputeDevice> {
 public:
  // Nothing when there is no Vulkan driver, no usable device or none matching the options;
  // `whyNot` (when given) says which.
  static std::shared_ptr<VulkanComputeDevice> create(const GpuDeviceOptions& options = {},
                                                     std::string* whyNot = nullptr);
  // Every device the drivers offer, usable or not; empty (with `whyNot`) when there is no driver.
  static std::vector<GpuDeviceSummary> listDevices(std::string* whyNot = nullptr);

  ~VulkanComputeDevice();
  VulkanComputeDevice(const VulkanComputeDevice&) = delete;
  VulkanComputeDevice& operator=(const VulkanComputeDevice&) = delete;

  const GpuDeviceSummary& summary() const { return summary_; }
  std::uint32_t maxImageDimension2D() const { return maxImageDimension2D_; }
  // The 8-bit colour format of kernels' history and output: B8G8R8A8_UNORM, or R8G8B8A8_UNORM
  // on a device that cannot write BGRA from a kernel.
  VkFormat colourFormat() const { return colourFormat_; }
  // Kernels may write storage images declared without a format (needed for BGRA output).
  bool writesWithoutFormat() const { return writesWithoutFormat_; }
  bool extendedStorageFormats() const { return extendedStorageFormats_; }
  // vkCmdPushDescriptorSetKHR, or null when the device lacks VK_KHR_push_descriptor.
  PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet() const { return pushDescriptorSet_; }

  bool validationActive() const { return validation_ != nullptr && validation_->active; }
  // The validation layer's error messages so far.
  std::vector<std::string> validationMessages() const;

  VkInstance instance() const { return instance_; }
  VkPhysicalDevice physicalDevice() const { return physical_; }
  VkDevice device() const { return device_; }
  VkQueue queue() const { return queue_; }

  // A memory type among `typeBits` with all of `flags`, or nothing.
  std::optional<std::uint32_t> memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const;

  std::optional<GpuCommandBuffer> beginCommands(std::string* error = nullptr);
  // Ends, submits and waits for the commands (at most one minute: a device that takes longer is
  // reported, not waited for).
  bool submitAndWait(GpuCommandBuffer& commands, std::string* error = nullptr);

  // Validation messages land here; it outlives the instance's debug messenger.
  struct ValidationLog {
    bool active = false;
    std::vector<std::string> errors;
  };

 private:
  friend class GpuCommandBuffer;
  VulkanComputeDevice() = default;

  std::unique_ptr<ValidationLog> validation_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t queueFamily_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkFence fence_ = VK_NULL_HANDLE;
  GpuDeviceSummary summary_;
  VkPhysicalDeviceMemoryProperties memory_{};
  std::uint32_t maxImageDimension2D_ = 0;
  VkFormat colourFormat_ = VK_FORMAT_B8G8R8A8_UNORM;
  bool writesWithoutFormat_ = false;
  bool extendedStorageFormats_ = false;
  PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet_ = nullptr;
};

}  // namespace nimbrel
