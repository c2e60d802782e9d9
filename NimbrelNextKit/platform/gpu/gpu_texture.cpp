/*
 * Creates 2D Vulkan images with their memory and view, and moves whole images between CPU arrays
 * and the GPU through a temporary host-visible buffer. The public upload and read functions check
 * format (and, for uploads, size) before calling upload() or download(), which record a barrier, a
 * copy and a second barrier, then submit and wait. An upload leaves the image in the GENERAL
 * layout that a download expects, so a new texture must be uploaded to or transitioned before it
 * is read back. Failures return null, false or an empty optional, with a message for callers that
 * pass an error string.
 */
#include "platform/gpu/gpu_texture.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace nimbrel {

namespace {

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// Sizes the download buffer. An unlisted format gives 0, so add a case here before reading back a
// new format.
std::size_t bytesPerPixel(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R32G32B32A32_SFLOAT:
      return 16;
    case VK_FORMAT_R16G16_SFLOAT:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_D32_SFLOAT:
      return 4;
    default:
      return 0;
  }
}

// A host-visible buffer for one transfer.
class StagingBuffer {
 public:
  // A failed step returns early with mapped_ still null, so testing data() covers every failure;
  // the destructor releases whatever was made before it.
  StagingBuffer(VulkanComputeDevice& device, VkDeviceSize size, VkBufferUsageFlags usage) : device_(device) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device.device(), &info, nullptr, &buffer_) != VK_SUCCESS) {
      // A failed call may leave the handle undefined; resetting it keeps the destructor's test
      // valid.
      buffer_ = VK_NULL_HANDLE;
      return;
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device.device(), buffer_, &needs);
    // Coherent memory needs no explicit flush or invalidate calls, so upload() can write and
    // submit directly, and download() can read after its host barrier and wait.
    const auto type = device.memoryType(
        needs.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (!type) return;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // May be larger than the requested size because of alignment; the mapping below still covers
    // just `size` bytes.
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = *type;
    if (vkAllocateMemory(device.device(), &alloc, nullptr, &memory_) != VK_SUCCESS) {
      memory_ = VK_NULL_HANDLE;
      return;
    }
    if (vkBindBufferMemory(device.device(), buffer_, memory_, 0) != VK_SUCCESS ||
        vkMapMemory(device.device(), memory_, 0, size, 0, &mapped_) != VK_SUCCESS) {
      mapped_ = nullptr;
    }
  }
  // Freeing the memory also unmaps it. The GPU must have finished with the buffer by then, for
  // which upload() and download() rely on submitAndWait.
  ~StagingBuffer() {
    if (memory_) vkFreeMemory(device_.device(), memory_, nullptr);
    if (buffer_) vkDestroyBuffer(device_.device(), buffer_, nullptr);
  }
  StagingBuffer(const StagingBuffer&) = delete;
  StagingBuffer& operator=(const StagingBuffer&) = delete;

  VkBuffer buffer() const { return buffer_; }
  std::uint8_t* data() const { return static_cast<std::uint8_t*>(mapped_); }

 private:
  // A plain reference: the device must outlive the buffer.
  VulkanComputeDevice& device_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  void* mapped_ = nullptr;
};

// The buffer offset, row length and image height stay zero, which Vulkan reads as tightly packed
// rows: 100 RGBA pixels take 400 bytes, with no padding. The colour aspect rules out depth
// textures.
VkBufferImageCopy wholeImage(const GpuTexture& texture) {
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {texture.width(), texture.height(), 1};
  return region;
}

// Copies `bytes` (already in the texture's own format) into it.
bool upload(VulkanComputeDevice& device, GpuTexture& texture, const std::uint8_t* bytes, std::size_t size,
            std::string* error) {
  StagingBuffer staging(device, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (!staging.data()) {
    setError(error, "cannot allocate " + std::to_string(size) + " bytes of transfer memory");
    return false;
  }
  // The callers have checked that `size` matches the whole image, which the copy command reads in
  // full.
  std::memcpy(staging.data(), bytes, size);
  auto commands = device.beginCommands(error);
  if (!commands) return false;
  // Makes the copy wait for earlier work on the image, so a texture already in use can be
  // overwritten. The UNDEFINED old layout accepts the image in whatever layout it is.
  VkImageMemoryBarrier2 toGeneral{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  toGeneral.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  toGeneral.srcAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  toGeneral.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  toGeneral.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  toGeneral.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;  // the whole image is overwritten
  toGeneral.newLayout = VK_IMAGE_LAYOUT_GENERAL;
  toGeneral.srcQueueFamilyIndex = toGeneral.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  toGeneral.image = texture.image();
  toGeneral.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &toGeneral;
  vkCmdPipelineBarrier2(commands->handle(), &dependency);
  const VkBufferImageCopy region = wholeImage(texture);
  vkCmdCopyBufferToImage(commands->handle(), staging.buffer(), texture.image(), VK_IMAGE_LAYOUT_GENERAL, 1,
                         &region);
  // The layout stays GENERAL, so a global memory barrier is enough to make the new texels visible
  // to later commands.
  VkMemoryBarrier2 done{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  done.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  done.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  done.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  done.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo after{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  after.memoryBarrierCount = 1;
  after.pMemoryBarriers = &done;
  vkCmdPipelineBarrier2(commands->handle(), &after);
  // The wait must come before the return, because `staging` is destroyed there while an unfinished
  // copy would still read it.
  return device.submitAndWait(*commands, error);
}

// The texture's bytes in its own format; it must be in the GENERAL layout.
std::optional<std::vector<std::uint8_t>> download(VulkanComputeDevice& device, const GpuTexture& texture,
                                                  std::string* error) {
  // Widening first avoids 32-bit overflow: 32768 × 32768 × 4 is 2^32, which would wrap to 0 in 32
  // bits.
  const std::size_t size =
      static_cast<std::size_t>(texture.width()) * texture.height() * bytesPerPixel(texture.format());
  StagingBuffer staging(device, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  if (!staging.data()) {
    setError(error, "cannot allocate " + std::to_string(size) + " bytes of transfer memory");
    return std::nullopt;
  }
  auto commands = device.beginCommands(error);
  if (!commands) return std::nullopt;
  // Makes earlier GPU writes, such as shader stores, visible to the copy. It changes no layout.
  VkMemoryBarrier2 before{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  before.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  before.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  before.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  before.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &before;
  vkCmdPipelineBarrier2(commands->handle(), &dependency);
  const VkBufferImageCopy region = wholeImage(texture);
  vkCmdCopyImageToBuffer(commands->handle(), texture.image(), VK_IMAGE_LAYOUT_GENERAL, staging.buffer(), 1,
                         &region);
  // Waiting for the submission does not by itself make the copied bytes visible to the CPU; this
  // barrier to the host stage does.
  VkMemoryBarrier2 toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  toHost.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  toHost.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  toHost.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  toHost.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  VkDependencyInfo after{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  after.memoryBarrierCount = 1;
  after.pMemoryBarriers = &toHost;
  vkCmdPipelineBarrier2(commands->handle(), &after);
  if (!device.submitAndWait(*commands, error)) return std::nullopt;
  // Copied out here because the mapping ends with `staging` on return.
  return std::vector<std::uint8_t>(staging.data(), staging.data() + size);
}

// These two formats differ only in the order of red and blue, so swapRedBlue is the whole
// conversion between them.
bool isColourFormat(VkFormat f) {
  return f == VK_FORMAT_B8G8R8A8_UNORM || f == VK_FORMAT_R8G8B8A8_UNORM;
}

// Swaps red and blue of every pixel (BGRA <-> RGBA).
void swapRedBlue(std::vector<std::uint8_t>& pixels) {
  // Adding 3 to i, rather than subtracting it from size(), avoids wrapping on an empty vector; an
  // incomplete last pixel is left alone.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

// Widens an IEEE half to a float without loss by moving its sign, exponent and mantissa bits. For
// 0x3C00 the exponent is 15 and the mantissa 0; 15 + 112 = 127 is the float exponent of 1.0.
float halfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1Fu;
  const std::uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0) {
    // Zero and subnormals have no implied leading 1, so the value is mantissa × 2^-24: a mantissa
    // of 1 gives about 0.00000006. Negating a zero magnitude keeps negative zero.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -magnitude : magnitude;
  }
  // Infinity when the mantissa is 0, otherwise NaN; the float exponent must be all ones too, which
  // adding 112 would not give.
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  // 112 is the difference between the exponent biases, 127 - 15, and 13 the difference between the
  // mantissa widths, 23 - 10.
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

}  // namespace

// Makes the image, memory, binding and view in that order, since each needs the ones before. On
// failure `t` goes out of scope and its destructor releases what exists so far. The finished image
// has undefined contents and layout until something writes or transitions it.
std::unique_ptr<GpuTexture> GpuTexture::create(std::shared_ptr<VulkanComputeDevice> device,
                                               std::uint32_t width, std::uint32_t height, VkFormat format,
                                               VkImageUsageFlags usage, std::string* error) {
  if (!device) {
    setError(error, "no GPU device");
    return nullptr;
  }
  if (width == 0 || height == 0 || width > device->maxImageDimension2D() ||
      height > device->maxImageDimension2D()) {
    setError(error, "a " + std::to_string(width) + "x" + std::to_string(height) +
                        " texture is outside the device's limits (1 to " +
                        std::to_string(device->maxImageDimension2D()) + " pixels a side)");
    return nullptr;
  }
  std::unique_ptr<GpuTexture> t(new GpuTexture());
  // Set before the first failure can return, because the destructor uses device_ without a null
  // check.
  t->device_ = device;
  t->format_ = format;
  t->width_ = width;
  t->height_ = height;
  const VkDevice d = device->device();
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImageFormatProperties limits;
  // The general size limit says nothing about this format and usage together. An unsupported
  // combination has to be caught here, since passing it to vkCreateImage would be invalid use, not
  // a dependable error return.
  if (vkGetPhysicalDeviceImageFormatProperties(device->physicalDevice(), format, VK_IMAGE_TYPE_2D,
                                               VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) != VK_SUCCESS ||
      width > limits.maxExtent.width || height > limits.maxExtent.height) {
    setError(error, "the device cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                        " texture of this format and usage");
    return nullptr;
  }
  if (vkCreateImage(d, &info, nullptr, &t->image_) != VK_SUCCESS) {
    t->image_ = VK_NULL_HANDLE;
    setError(error, "cannot create a texture");
    return nullptr;
  }
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(d, t->image_, &needs);
  const auto type = device->memoryType(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = needs.size;
  // With no matching type the 0 is never used: the || below stops before the allocation.
  alloc.memoryTypeIndex = type.value_or(0);
  if (!type || vkAllocateMemory(d, &alloc, nullptr, &t->memory_) != VK_SUCCESS) {
    t->memory_ = VK_NULL_HANDLE;
    setError(error, "not enough GPU memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                        " texture");
    return nullptr;
  }
  if (vkBindImageMemory(d, t->image_, t->memory_, 0) != VK_SUCCESS) {
    setError(error, "cannot bind a texture's memory");
    return nullptr;
  }
  VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  viewInfo.image = t->image_;
  viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
  viewInfo.format = format;
  // A view must name an aspect its format has. D32_SFLOAT is the one format treated as depth here,
  // so another depth format needs adding to this test.
  const bool depth = format == VK_FORMAT_D32_SFLOAT;
  viewInfo.subresourceRange = {
      static_cast<VkImageAspectFlags>(depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0,
      1};
  if (vkCreateImageView(d, &viewInfo, nullptr, &t->view_) != VK_SUCCESS) {
    t->view_ = VK_NULL_HANDLE;
    setError(error, "cannot create a texture view");
    return nullptr;
  }
  return t;
}

std::unique_ptr<GpuTexture> GpuTexture::createColour(std::shared_ptr<VulkanComputeDevice> device,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::string* error) {
  // Lets create() report the missing device; colourFormat() below would dereference the null
  // pointer.
  if (!device) return create(nullptr, width, height, VK_FORMAT_UNDEFINED, 0, error);
  // Read before the call, because argument evaluation order is not fixed and std::move(device)
  // could empty the pointer first.
  const VkFormat format = device->colourFormat();
  return create(std::move(device), width, height, format,
                VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                error);
}

// One pixel holds four 32-bit floats, matching the Vec4f that uploadPositions() takes. Without
// storage usage, shaders can sample this texture but not store into it.
std::unique_ptr<GpuTexture> GpuTexture::createPosition(std::shared_ptr<VulkanComputeDevice> device,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::string* error) {
  return create(
      std::move(device), width, height, VK_FORMAT_R32G32B32A32_SFLOAT,
      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, error);
}

// The view goes before the image it refers to, and the memory last. Nothing here waits for the
// GPU, so submitted work must be done with the texture.
GpuTexture::~GpuTexture() {
  const VkDevice d = device_->device();
  if (view_) vkDestroyImageView(d, view_, nullptr);
  if (image_) vkDestroyImage(d, image_, nullptr);
  if (memory_) vkFreeMemory(d, memory_, nullptr);
}

// Callers supply BGRA whichever order the texture uses. The input is read-only, so an RGBA texture
// is filled from a swapped copy.
bool uploadColourBGRA(VulkanComputeDevice& device, GpuTexture& texture, std::span<const std::uint8_t> bgra,
                      std::string* error) {
  const std::size_t size = static_cast<std::size_t>(texture.width()) * texture.height() * 4;
  // The size must match exactly: a 64 × 32 texture takes 8,192 bytes, no more and no fewer.
  if (!isColourFormat(texture.format()) || bgra.size() != size) {
    setError(error, "the colour data does not fit the texture");
    return false;
  }
  if (texture.format() == VK_FORMAT_B8G8R8A8_UNORM) return upload(device, texture, bgra.data(), size, error);
  std::vector<std::uint8_t> rgba(bgra.begin(), bgra.end());
  swapRedBlue(rgba);
  return upload(device, texture, rgba.data(), size, error);
}

bool uploadPositions(VulkanComputeDevice& device, GpuTexture& texture, std::span<const Vec4f> positions,
                     std::string* error) {
  // The cast below hands the vectors over as raw texels, so padding in Vec4f would shift every
  // later pixel.
  static_assert(sizeof(Vec4f) == 16);
  if (texture.format() != VK_FORMAT_R32G32B32A32_SFLOAT ||
      positions.size() != static_cast<std::size_t>(texture.width()) * texture.height()) {
    setError(error, "the position data does not fit the texture");
    return false;
  }
  return upload(device, texture, reinterpret_cast<const std::uint8_t*>(positions.data()),
                positions.size() * 16, error);
}

std::optional<std::vector<std::uint8_t>> readColourBGRA(VulkanComputeDevice& device,
                                                        const GpuTexture& texture, std::string* error) {
  if (!isColourFormat(texture.format())) {
    setError(error, "not an 8-bit colour texture");
    return std::nullopt;
  }
  auto bytes = download(device, texture, error);
  // A failed download skips the swap and passes on as an empty optional, with the error download()
  // set.
  if (bytes && texture.format() == VK_FORMAT_R8G8B8A8_UNORM) swapRedBlue(*bytes);
  return bytes;
}

// Unpacks two half floats per pixel, row by row from the first row: pixel (3, 2) of a 10-wide
// texture is element 2 × 10 + 3 = 23, read from bytes 92 to 95.
std::optional<std::vector<Vec2f>> readMotion(VulkanComputeDevice& device, const GpuTexture& texture,
                                             std::string* error) {
  if (texture.format() != VK_FORMAT_R16G16_SFLOAT) {
    setError(error, "not a motion texture");
    return std::nullopt;
  }
  const auto bytes = download(device, texture, error);
  if (!bytes) return std::nullopt;
  std::vector<Vec2f> motion(bytes->size() / 4);
  for (std::size_t i = 0; i < motion.size(); ++i) {
    std::uint16_t x, y;
    // memcpy avoids the alignment and aliasing trouble of reading the byte array through a 16-bit
    // pointer.
    std::memcpy(&x, bytes->data() + i * 4, 2);
    std::memcpy(&y, bytes->data() + i * 4 + 2, 2);
    motion[i] = {halfToFloat(x), halfToFloat(y)};
  }
  return motion;
}

}  // namespace nimbrel
