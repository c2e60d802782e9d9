/*
 * Opens a Vulkan 1.3 device with one compute queue and runs recorded commands on it to completion.
 * Opening goes from instance to device choice, feature and format selection, logical device, and
 * finally command pool and fence; a failure part-way leaves the destructor to release what exists.
 * Work then follows one path: beginCommands hands out a buffer that is already recording, the
 * caller fills it, and submitAndWait ends, submits and waits. All submissions share one queue,
 * pool and fence, so callers must not overlap them. Each command buffer holds a reference to the
 * device and so keeps the pool alive until it is freed.
 */
#include "platform/gpu/vulkan_compute_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace nimbrel {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
// Sixty seconds in nanoseconds. The ull suffix matters because 60,000,000,000 does not fit in 32
// bits. The timeout message in submitAndWait says "within a minute" and has to change with this
// value.
constexpr std::uint64_t kSubmitTimeoutNs = 60ull * 1000 * 1000 * 1000;

// Error output is optional throughout: a null pointer drops the message.
void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// Unpacks the packed version number; 4206592, which is (1 << 22) | (3 << 12), becomes "1.3.0".
std::string versionText(std::uint32_t v) {
  return std::to_string(VK_API_VERSION_MAJOR(v)) + "." + std::to_string(VK_API_VERSION_MINOR(v)) + "." +
         std::to_string(VK_API_VERSION_PATCH(v));
}

std::string typeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return "cpu";
    default:
      return "other";
  }
}

// Lower is better: create() sorts by this value and takes the first device.
int typeRank(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return 3;
    default:
      return 4;
  }
}

// Asks for the count, then for the entries. If the list grows between the two calls the second one
// returns VK_INCOMPLETE, which counts as a failure here, so the layer is reported as absent.
bool layerInstalled(const char* name) {
  std::uint32_t count = 0;
  if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> layers(count);
  if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) return false;
  return std::any_of(layers.begin(), layers.end(),
                     [name](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

// A failed query reads as "not offered", so the caller goes on without the extension.
bool deviceHasExtension(VkPhysicalDevice device, const char* name) {
  std::uint32_t count = 0;
  if (vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkExtensionProperties> extensions(count);
  if (vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data()) != VK_SUCCESS)
    return false;
  return std::any_of(extensions.begin(), extensions.end(), [name](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, name) == 0;
  });
}

// Takes the first family that can compute, which may also do graphics. The family list of a device
// does not change, so summarise() and create() get the same index.
std::optional<std::uint32_t> computeQueueFamily(VkPhysicalDevice device) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if ((families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) && families[i].queueCount > 0) return i;
  }
  return std::nullopt;
}

// True only when every wanted bit is present for optimally tiled images; linear tiling is not
// considered. The version 3 structure is needed because the write-without-format bit exists only
// in the 64-bit feature flags.
bool formatSupports(VkPhysicalDevice device, VkFormat format, VkFormatFeatureFlags2 wanted) {
  VkFormatProperties3 props3{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
  VkFormatProperties2 props{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2, &props3};
  vkGetPhysicalDeviceFormatProperties2(device, format, &props);
  return (props3.optimalTilingFeatures & wanted) == wanted;
}

// Collects the texts shown for a device and decides whether this code can use it. The checks stop
// at the first problem, so whyNotUsable names one reason even if several apply.
GpuDeviceSummary summarise(VkPhysicalDevice device) {
  VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &driver};
  vkGetPhysicalDeviceProperties2(device, &props);
  GpuDeviceSummary s;
  s.name = props.properties.deviceName;
  s.type = typeName(props.properties.deviceType);
  s.driverName = driver.driverName;
  s.driverInfo = driver.driverInfo;
  s.apiVersion = versionText(props.properties.apiVersion);
  VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features13};
  if (props.properties.apiVersion < VK_API_VERSION_1_3) {
    s.whyNotUsable = "Vulkan " + s.apiVersion + " (1.3 is needed)";
  } else if (!computeQueueFamily(device)) {
    s.whyNotUsable = "no compute queue";
  } else {
    // Queried only after the version check, because the 1.3 feature structure is defined only for
    // devices of that version.
    vkGetPhysicalDeviceFeatures2(device, &features);
    if (!features13.synchronization2 || !features13.maintenance4)
      s.whyNotUsable = "no synchronization2 or maintenance4";
  }
  // The reason text is the single source of truth: usable holds exactly when no reason was
  // written.
  s.usable = s.whyNotUsable.empty();
  return s;
}

VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user) {
  // The severity bits grow with seriousness, so >= works as a threshold. Warnings reach this
  // callback too but are dropped here; only errors are kept.
  if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT && data && data->pMessage) {
    static_cast<VulkanComputeDevice::ValidationLog*>(user)->errors.emplace_back(data->pMessage);
  }
  // VK_FALSE lets the Vulkan call that triggered the message carry on as usual.
  return VK_FALSE;
}

// Holds a bare handle without owning it: whoever receives it must destroy the instance.
struct InstanceResult {
  VkInstance instance = VK_NULL_HANDLE;
  std::string error;
};

// `log` non-null: with the validation layer, reporting into it.
InstanceResult createInstance(VulkanComputeDevice::ValidationLog* log,
                              VkDebugUtilsMessengerCreateInfoEXT* messengerInfo) {
  InstanceResult result;
  std::uint32_t loaderVersion = 0;
  // Checked first because asking a 1.0 loader for a newer API version makes instance creation fail
  // with a less helpful error.
  if (vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS || loaderVersion < VK_API_VERSION_1_3) {
    result.error = "the Vulkan loader is older than 1.3";
    return result;
  }
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "NimbrelNextKit";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;

  const std::array<VkValidationFeatureEnableEXT, 1> checks{
      VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
  const char* layer = kValidationLayer;
  const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
  if (log) {
    features.enabledValidationFeatureCount = static_cast<std::uint32_t>(checks.size());
    features.pEnabledValidationFeatures = checks.data();
    // Chaining the messenger settings into the instance creation also reports problems in
    // vkCreateInstance and vkDestroyInstance, which a separately created messenger cannot cover.
    // The chain runs from info to features to messengerInfo, and all of them must live until
    // vkCreateInstance returns.
    features.pNext = messengerInfo;
    info.pNext = &features;
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = &layer;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
  }
  const VkResult r = vkCreateInstance(&info, nullptr, &result.instance);
  if (r != VK_SUCCESS) {
    // Callers test the handle and not the result code, so it has to be null after a failure.
    result.instance = VK_NULL_HANDLE;
    result.error = r == VK_ERROR_INCOMPATIBLE_DRIVER
                       ? "no Vulkan driver is installed"
                       : "cannot start Vulkan (error " + std::to_string(r) + ")";
  }
  return result;
}

// An enumeration error gives an empty list, the same answer as having no device. The handles
// belong to the instance and are invalid once it is destroyed.
std::vector<VkPhysicalDevice> physicalDevices(VkInstance instance) {
  std::uint32_t count = 0;
  if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS) return {};
  std::vector<VkPhysicalDevice> devices(count);
  if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) != VK_SUCCESS) return {};
  // The second call may deliver fewer devices than were announced, so the unused null entries are
  // cut off.
  devices.resize(count);
  return devices;
}

}  // namespace

// Takes ownership of a buffer allocated from the pool of this same device; the destructor returns
// it there.
GpuCommandBuffer::GpuCommandBuffer(std::shared_ptr<VulkanComputeDevice> device, VkCommandBuffer buffer)
    : device_(std::move(device)), buffer_(buffer) {}

// Clears the source handle so that only one of the two objects frees the buffer.
GpuCommandBuffer::GpuCommandBuffer(GpuCommandBuffer&& other) noexcept
    : device_(std::move(other.device_)), buffer_(std::exchange(other.buffer_, VK_NULL_HANDLE)) {}

// A moved-from object has no device and a null handle, and so frees nothing.
GpuCommandBuffer::~GpuCommandBuffer() {
  if (device_ && buffer_ != VK_NULL_HANDLE)
    vkFreeCommandBuffers(device_->device_, device_->pool_, 1, &buffer_);
}

// Uses a temporary instance, so it works without an open device. Unusable devices are listed as
// well, with their reason. whyNot is written only when the list comes back empty.
std::vector<GpuDeviceSummary> VulkanComputeDevice::listDevices(std::string* whyNot) {
  const InstanceResult instance = createInstance(nullptr, nullptr);
  if (!instance.instance) {
    setError(whyNot, instance.error);
    return {};
  }
  std::vector<GpuDeviceSummary> out;
  for (VkPhysicalDevice d : physicalDevices(instance.instance)) out.push_back(summarise(d));
  vkDestroyInstance(instance.instance, nullptr);
  if (out.empty()) setError(whyNot, "the Vulkan drivers offer no device");
  return out;
}

// Returns null with a reason in whyNot on failure. The object exists from the start and takes each
// handle as it is made, so an early return lets the destructor clean up.
std::shared_ptr<VulkanComputeDevice> VulkanComputeDevice::create(const GpuDeviceOptions& options,
                                                                 std::string* whyNot) {
  // Owned by a shared_ptr from the beginning, as beginCommands calls shared_from_this(). The
  // private constructor rules out std::make_shared.
  std::shared_ptr<VulkanComputeDevice> self(new VulkanComputeDevice());
  VkDebugUtilsMessengerCreateInfoEXT messengerInfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  // If the layer is not installed the request is dropped without an error and the device opens
  // without validation; validation_ stays null.
  if (options.validation && layerInstalled(kValidationLayer)) {
    self->validation_ = std::make_unique<ValidationLog>();
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &onValidationMessage;
    // The callback writes through this raw pointer, so the log must outlive the instance. It does:
    // the destructor body destroys the instance before the member goes.
    messengerInfo.pUserData = self->validation_.get();
  }
  const InstanceResult instance = createInstance(self->validation_.get(), &messengerInfo);
  if (!instance.instance) {
    setError(whyNot, instance.error);
    return nullptr;
  }
  self->instance_ = instance.instance;
  if (self->validation_) {
    // Extension functions are not exported by the loader in general and have to be looked up per
    // instance.
    auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(self->instance_, "vkCreateDebugUtilsMessengerEXT"));
    self->validation_->active = createMessenger && createMessenger(self->instance_, &messengerInfo, nullptr,
                                                                   &self->messenger_) == VK_SUCCESS;
  }

  // Usable devices, preferred kind first; the enumeration order breaks ties.
  std::vector<std::pair<VkPhysicalDevice, GpuDeviceSummary>> candidates;
  for (VkPhysicalDevice d : physicalDevices(self->instance_)) {
    GpuDeviceSummary s = summarise(d);
    // The name test is a case-sensitive substring match, and an empty filter accepts every usable
    // device.
    if (s.usable && s.name.find(options.deviceNameContains) != std::string::npos)
      candidates.emplace_back(d, s);
  }
  if (candidates.empty()) {
    setError(whyNot, options.deviceNameContains.empty()
                         ? "no Vulkan 1.3 device with a compute queue"
                         : "no usable Vulkan device named like \"" + options.deviceNameContains + "\"");
    return nullptr;
  }
  // With an integrated GPU listed first and a discrete one second, the ranks are 1 and 0, so the
  // discrete one moves to the front. Two discrete GPUs keep their order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    VkPhysicalDeviceProperties pa, pb;
    vkGetPhysicalDeviceProperties(a.first, &pa);
    vkGetPhysicalDeviceProperties(b.first, &pb);
    return typeRank(pa.deviceType) < typeRank(pb.deviceType);
  });
  self->physical_ = candidates.front().first;
  self->summary_ = candidates.front().second;
  // Dereferencing is valid because summarise() marks a device usable only if it has a compute
  // family.
  self->queueFamily_ = *computeQueueFamily(self->physical_);

  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(self->physical_, &props);
  self->maxImageDimension2D_ = props.limits.maxImageDimension2D;
  vkGetPhysicalDeviceMemoryProperties(self->physical_, &self->memory_);

  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(self->physical_, &supported);
  VkPhysicalDeviceVulkan13Features enable13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // The accumulator records its barriers with vkCmdPipelineBarrier2, which needs this feature.
  enable13.synchronization2 = VK_TRUE;
  // Kernels compiled for Vulkan 1.3 declare their work-group size with LocalSizeId.
  enable13.maintenance4 = VK_TRUE;
  VkPhysicalDeviceFeatures2 enable{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &enable13};
  // Optional features are requested only as far as they are supported; asking for a missing one
  // would make vkCreateDevice fail.
  enable.features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
  enable.features.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
  self->extendedStorageFormats_ = supported.shaderStorageImageExtendedFormats == VK_TRUE;
  const VkFormatFeatureFlags2 writable =
      VK_FORMAT_FEATURE_2_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT;
  // The general feature alone is not enough: the motion format must itself allow storage writes
  // without a declared format.
  self->writesWithoutFormat_ = supported.shaderStorageImageWriteWithoutFormat == VK_TRUE &&
                               formatSupports(self->physical_, VK_FORMAT_R16G16_SFLOAT, writable);
  const VkFormatFeatureFlags2 colourNeeds = VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT |
                                            VK_FORMAT_FEATURE_2_TRANSFER_SRC_BIT |
                                            VK_FORMAT_FEATURE_2_TRANSFER_DST_BIT | writable;
  // BGRA is chosen only with format-less writes, because the kernel's other variant declares its
  // output as rgba8, which fits the RGBA fallback.
  self->colourFormat_ =
      self->writesWithoutFormat_ && formatSupports(self->physical_, VK_FORMAT_B8G8R8A8_UNORM, colourNeeds)
          ? VK_FORMAT_B8G8R8A8_UNORM
          : VK_FORMAT_R8G8B8A8_UNORM;

  // Optional here: the device opens without it, and the accumulator then reports that it is not
  // ready.
  const bool pushDescriptors = deviceHasExtension(self->physical_, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
  const char* extension = VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME;
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queueInfo.queueFamilyIndex = self->queueFamily_;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &priority;
  VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &enable};
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queueInfo;
  deviceInfo.enabledExtensionCount = pushDescriptors ? 1 : 0;
  deviceInfo.ppEnabledExtensionNames = pushDescriptors ? &extension : nullptr;
  if (const VkResult r = vkCreateDevice(self->physical_, &deviceInfo, nullptr, &self->device_);
      r != VK_SUCCESS) {
    // A null handle tells the destructor that there is no device to wait for or destroy.
    self->device_ = VK_NULL_HANDLE;
    setError(whyNot, "cannot open " + self->summary_.name + " (error " + std::to_string(r) + ")");
    return nullptr;
  }
  vkGetDeviceQueue(self->device_, self->queueFamily_, 0, &self->queue_);
  if (pushDescriptors) {
    // Looked up only when the extension was enabled above, since its commands may not be used
    // otherwise.
    self->pushDescriptorSet_ = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(self->device_, "vkCmdPushDescriptorSetKHR"));
  }

  VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  poolInfo.queueFamilyIndex = self->queueFamily_;
  // Created unsignalled, the state vkQueueSubmit requires of its fence.
  VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (vkCreateCommandPool(self->device_, &poolInfo, nullptr, &self->pool_) != VK_SUCCESS ||
      vkCreateFence(self->device_, &fenceInfo, nullptr, &self->fence_) != VK_SUCCESS) {
    setError(whyNot, "cannot create a command pool on " + self->summary_.name);
    return nullptr;
  }
  return self;
}

// Goes in reverse order of creation: the device's children, the device, the messenger, the
// instance. The null checks let it also clean up after a create() that stopped half-way. No
// GpuCommandBuffer can still refer to the pool, as each one would keep this object alive.
VulkanComputeDevice::~VulkanComputeDevice() {
  if (device_) {
    vkDeviceWaitIdle(device_);
    if (fence_) vkDestroyFence(device_, fence_, nullptr);
    if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
  if (messenger_) {
    auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroyMessenger) destroyMessenger(instance_, messenger_, nullptr);
  }
  if (instance_) vkDestroyInstance(instance_, nullptr);
}

// Returns a copy of the errors so far, or an empty list when validation is off.
std::vector<std::string> VulkanComputeDevice::validationMessages() const {
  return validation_ ? validation_->errors : std::vector<std::string>{};
}

// Bit i of typeBits says whether memory type i is allowed, and all requested flags must be
// present. With typeBits 6 (binary 110), type 0 is skipped even if its flags fit, and type 1 is
// tried before type 2. Vulkan lists better types earlier, so the first match is a good one.
std::optional<std::uint32_t> VulkanComputeDevice::memoryType(std::uint32_t typeBits,
                                                             VkMemoryPropertyFlags flags) const {
  for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if ((typeBits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags) return i;
  }
  return std::nullopt;
}

// The returned buffer is already recording, so the caller adds commands and passes it to
// submitAndWait without beginning or ending it.
std::optional<GpuCommandBuffer> VulkanComputeDevice::beginCommands(std::string* error) {
  VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  info.commandPool = pool_;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer buffer = VK_NULL_HANDLE;
  if (vkAllocateCommandBuffers(device_, &info, &buffer) != VK_SUCCESS) {
    setError(error, "cannot allocate a command buffer");
    return std::nullopt;
  }
  // Wrapped before recording starts, so the buffer goes back to the pool if vkBeginCommandBuffer
  // fails.
  GpuCommandBuffer commands(shared_from_this(), buffer);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  // Each buffer is meant for a single submission; further work needs a new beginCommands call.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (vkBeginCommandBuffer(buffer, &begin) != VK_SUCCESS) {
    setError(error, "cannot record a command buffer");
    return std::nullopt;
  }
  return commands;
}

// Ends the recording, submits it and blocks until the GPU is done. On true, the results can be
// read and the resources used by the commands may be released.
bool VulkanComputeDevice::submitAndWait(GpuCommandBuffer& commands, std::string* error) {
  VkCommandBuffer buffer = commands.handle();
  if (vkEndCommandBuffer(buffer) != VK_SUCCESS) {
    setError(error, "cannot finish recording the commands");
    return false;
  }
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &buffer;
  if (vkQueueSubmit(queue_, 1, &submit, fence_) != VK_SUCCESS) {
    setError(error, "cannot submit the commands");
    return false;
  }
  const VkResult waited = vkWaitForFences(device_, 1, &fence_, VK_TRUE, kSubmitTimeoutNs);
  if (waited != VK_SUCCESS) {
    setError(error,
             waited == VK_TIMEOUT ? "the GPU did not finish within a minute" : "the GPU device was lost");
    return false;
  }
  // The next vkQueueSubmit needs the fence unsignalled, so it is reset as soon as the wait has
  // succeeded.
  vkResetFences(device_, 1, &fence_);
  return true;
}

}  // namespace nimbrel
