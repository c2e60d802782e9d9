/*
 * Blends each frame with the reprojected result of earlier frames by recording one compute
 * dispatch and one image copy into the caller's command buffer. The pipeline, sampler, layouts and
 * constant buffer are built once at creation, while the three images follow the size of the
 * incoming colour frame. Each recorded frame reads the history image, writes output and motion,
 * then copies output back into history, so the matrix and history flag kept on the CPU must
 * advance in step with the recorded commands. Frames therefore have to reach the queue in the
 * order they were recorded. When the pipeline or the images are missing, the input texture is
 * handed back and nothing is recorded.
 */
#include "platform/gpu/temporal_restir_accumulator.h"

#include <utility>

#include "core/gpu/temporal_restir_uniforms.h"
#include "platform/gpu/temporal_restir_kernel.h"

namespace nimbrel {

namespace {

// Must equal the kernel's local_size_x and local_size_y, because the dispatch size is computed
// from it. A replacement kernel with smaller groups would leave the right and bottom of the image
// unwritten.
constexpr std::uint32_t kGroupSize = 16;

// Names the work that must finish (src) and the work that must wait for it (dst). The access masks
// say which writes are made visible to which later accesses.
VkMemoryBarrier2 memoryBarrier(VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                               VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess) {
  VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  b.srcStageMask = srcStage;
  b.srcAccessMask = srcAccess;
  b.dstStageMask = dstStage;
  b.dstAccessMask = dstAccess;
  return b;
}

// Records one memory barrier plus optional image barriers as a single dependency. With no images
// the count is 0 and Vulkan ignores the pointer. The structures are read during the call, so
// passing temporaries is fine.
void barrier(VkCommandBuffer cb, const VkMemoryBarrier2& memory,
             std::span<const VkImageMemoryBarrier2> images = {}) {
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &memory;
  dependency.imageMemoryBarrierCount = static_cast<std::uint32_t>(images.size());
  dependency.pImageMemoryBarriers = images.data();
  vkCmdPipelineBarrier2(cb, &dependency);
}

}  // namespace

// Requires a non-null device, since the destructor dereferences device_ without a check; create()
// tests for that first.
TemporalReSTIRAccumulator::TemporalReSTIRAccumulator(std::shared_ptr<VulkanComputeDevice> device)
    : device_(std::move(device)) {}

std::unique_ptr<TemporalReSTIRAccumulator> TemporalReSTIRAccumulator::create(
    std::shared_ptr<VulkanComputeDevice> device) {
  return create(std::move(device), kTemporalReSTIRKernelSource);
}

std::unique_ptr<TemporalReSTIRAccumulator> TemporalReSTIRAccumulator::create(
    std::shared_ptr<VulkanComputeDevice> device, std::string_view kernelSource) {
  // Tested before construction because both buildPipeline and the destructor use the device
  // unconditionally.
  if (!device) return nullptr;
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<TemporalReSTIRAccumulator> self(new TemporalReSTIRAccumulator(std::move(device)));
  if (!self->buildPipeline(kernelSource) && self->pipeline_) {
    vkDestroyPipeline(self->device_->device(), self->pipeline_, nullptr);
    self->pipeline_ = VK_NULL_HANDLE;
  }
  return self;
}

// Creates the objects in dependency order: kernel, sampler, set layouts, pipeline layout, constant
// buffer and its descriptor, then the pipeline. A failure stores its reason in pipelineStatus_ and
// returns at once; handles made up to then stay in the members and are released by the destructor.
// pipeline_ is created last, so isReady() turns true only when everything it depends on exists.
bool TemporalReSTIRAccumulator::buildPipeline(std::string_view kernelSource) {
  const VkDevice d = device_->device();
  if (!device_->pushDescriptorSet()) {
    pipelineStatus_ = "the device lacks VK_KHR_push_descriptor";
    return false;
  }
  // One of the two features is enough. Without format-less writes the kernel declares its motion
  // image as rg16f, and that format in a shader needs the extended storage formats.
  if (!device_->writesWithoutFormat() && !device_->extendedStorageFormats()) {
    pipelineStatus_ = "the device cannot write two-channel 16-bit float storage images";
    return false;
  }
  // The same flag that passed the check above selects the image declarations, so the SPIR-V asks
  // only for a write style the device offers.
  const CompiledKernel kernel = compileTemporalReSTIRKernel(kernelSource, device_->writesWithoutFormat());
  if (kernel.spirv.empty()) {
    pipelineStatus_ = "the kernel did not compile: " + kernel.error;
    return false;
  }

  VkSamplerCreateInfo samplerInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_NEAREST;
  samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW =
      VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // Has to exist before the texture layout, which embeds it as an immutable sampler.
  if (vkCreateSampler(d, &samplerInfo, nullptr, &sampler_) != VK_SUCCESS) {
    sampler_ = VK_NULL_HANDLE;
    pipelineStatus_ = "cannot create a sampler";
    return false;
  }

  // Set 0, pushed per frame: 0 position, 1 current colour, 2 history (read), 3 output, 4 motion
  // (written). Set 1: the constant block at binding 0.
  std::array<VkDescriptorSetLayoutBinding, 5> textures{};
  for (std::uint32_t i = 0; i < textures.size(); ++i) {
    textures[i].binding = i;
    textures[i].descriptorCount = 1;
    textures[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    // Bindings 0 to 2 are sampled and 3 and 4 are storage images. The descriptor writes in
    // encodeTemporalAccumulate repeat this split, and both must match the kernel's declarations.
    textures[i].descriptorType =
        i < 3 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    // With the sampler fixed in the layout, the per-frame writes can leave their sampler field
    // null. The array points at the member, which is filled in by now.
    textures[i].pImmutableSamplers = i < 3 ? &sampler_ : nullptr;
  }
  VkDescriptorSetLayoutCreateInfo textureInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  // Allows set 0 to be written straight into the command buffer, so the changing input views need
  // no descriptor pool or per-frame sets. Only one set in a pipeline layout may carry this flag,
  // which is why the constants in set 1 use an ordinary set.
  textureInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
  textureInfo.bindingCount = static_cast<std::uint32_t>(textures.size());
  textureInfo.pBindings = textures.data();
  VkDescriptorSetLayoutBinding uniform{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT,
                                       nullptr};
  VkDescriptorSetLayoutCreateInfo uniformInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  uniformInfo.bindingCount = 1;
  uniformInfo.pBindings = &uniform;
  if (vkCreateDescriptorSetLayout(d, &textureInfo, nullptr, &textureLayout_) != VK_SUCCESS ||
      vkCreateDescriptorSetLayout(d, &uniformInfo, nullptr, &uniformLayout_) != VK_SUCCESS) {
    pipelineStatus_ = "cannot create the descriptor layouts";
    return false;
  }
  // The position in this array is the set number: index 0 becomes set 0 (textures) and index 1
  // becomes set 1 (constants), as in the kernel's layout qualifiers.
  const std::array<VkDescriptorSetLayout, 2> layouts{textureLayout_, uniformLayout_};
  VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layoutInfo.setLayoutCount = static_cast<std::uint32_t>(layouts.size());
  layoutInfo.pSetLayouts = layouts.data();
  if (vkCreatePipelineLayout(d, &layoutInfo, nullptr, &pipelineLayout_) != VK_SUCCESS) {
    pipelineLayout_ = VK_NULL_HANDLE;
    pipelineStatus_ = "cannot create the pipeline layout";
    return false;
  }

  // The constant block, refreshed inside each frame's commands (vkCmdUpdateBuffer), so frames
  // recorded ahead never overwrite one another's values.
  VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bufferInfo.size = sizeof(TemporalReSTIRUniforms);
  // TRANSFER_DST is required by vkCmdUpdateBuffer, and UNIFORM_BUFFER by the kernel's read.
  bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vkCreateBuffer(d, &bufferInfo, nullptr, &uniformBuffer_) != VK_SUCCESS) {
    uniformBuffer_ = VK_NULL_HANDLE;
    pipelineStatus_ = "cannot create the constant buffer";
    return false;
  }
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(d, uniformBuffer_, &needs);
  // Device-local memory suffices because the CPU does not map this buffer; its values arrive
  // through recorded commands.
  const auto type = device_->memoryType(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = needs.size;
  // The 0 is only a placeholder for a missing type. The !type test below short-circuits before the
  // allocation could use it.
  alloc.memoryTypeIndex = type.value_or(0);
  if (!type || vkAllocateMemory(d, &alloc, nullptr, &uniformMemory_) != VK_SUCCESS ||
      vkBindBufferMemory(d, uniformBuffer_, uniformMemory_, 0) != VK_SUCCESS) {
    pipelineStatus_ = "cannot allocate the constant buffer";
    return false;
  }
  VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
  VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // A single set is enough: it always points at the same buffer, and only the buffer's contents
  // change from frame to frame. Destroying the pool also frees the set.
  poolInfo.maxSets = 1;
  poolInfo.poolSizeCount = 1;
  poolInfo.pPoolSizes = &poolSize;
  VkDescriptorSetAllocateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  setInfo.descriptorSetCount = 1;
  setInfo.pSetLayouts = &uniformLayout_;
  if (vkCreateDescriptorPool(d, &poolInfo, nullptr, &descriptorPool_) != VK_SUCCESS) {
    descriptorPool_ = VK_NULL_HANDLE;
    pipelineStatus_ = "cannot create a descriptor pool";
    return false;
  }
  setInfo.descriptorPool = descriptorPool_;
  if (vkAllocateDescriptorSets(d, &setInfo, &uniformSet_) != VK_SUCCESS) {
    pipelineStatus_ = "cannot allocate the constant block's descriptor";
    return false;
  }
  VkDescriptorBufferInfo bufferDescriptor{uniformBuffer_, 0, sizeof(TemporalReSTIRUniforms)};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = uniformSet_;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &bufferDescriptor;
  vkUpdateDescriptorSets(d, 1, &write, 0, nullptr);

  VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // codeSize counts bytes while the vector holds 32-bit words, so 100 words give 400 bytes.
  moduleInfo.codeSize = kernel.spirv.size() * sizeof(std::uint32_t);
  moduleInfo.pCode = kernel.spirv.data();
  VkShaderModule module = VK_NULL_HANDLE;
  if (vkCreateShaderModule(d, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
    pipelineStatus_ = "the device rejected the compiled kernel";
    return false;
  }
  // pName must be null-terminated, which a string_view does not promise. The copy has to live
  // until vkCreateComputePipelines returns.
  const std::string entry(kTemporalReSTIRKernelName);
  VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipelineInfo.stage.module = module;
  pipelineInfo.stage.pName = entry.c_str();
  pipelineInfo.layout = pipelineLayout_;
  const VkResult r = vkCreateComputePipelines(d, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_);
  // A pipeline does not need its shader module after creation, so the module is released here on
  // success and on failure alike.
  vkDestroyShaderModule(d, module, nullptr);
  if (r != VK_SUCCESS) {
    pipeline_ = VK_NULL_HANDLE;
    pipelineStatus_ = "cannot build the compute pipeline (error " + std::to_string(r) + ")";
    return false;
  }
  // An empty status is how callers recognise a ready accumulator.
  pipelineStatus_.clear();
  return true;
}

// Waits until submitted work no longer uses these objects, then destroys the ones that were made.
// Set layouts go before the sampler because the texture layout refers to it. The textures are
// released afterwards, when the members are destroyed.
TemporalReSTIRAccumulator::~TemporalReSTIRAccumulator() {
  const VkDevice d = device_->device();
  vkDeviceWaitIdle(d);
  if (pipeline_) vkDestroyPipeline(d, pipeline_, nullptr);
  if (pipelineLayout_) vkDestroyPipelineLayout(d, pipelineLayout_, nullptr);
  if (descriptorPool_) vkDestroyDescriptorPool(d, descriptorPool_, nullptr);
  if (textureLayout_) vkDestroyDescriptorSetLayout(d, textureLayout_, nullptr);
  if (uniformLayout_) vkDestroyDescriptorSetLayout(d, uniformLayout_, nullptr);
  if (sampler_) vkDestroySampler(d, sampler_, nullptr);
  if (uniformBuffer_) vkDestroyBuffer(d, uniformBuffer_, nullptr);
  if (uniformMemory_) vkFreeMemory(d, uniformMemory_, nullptr);
}

// Makes the three images match the given size, or does nothing when they already do. A zero size
// leaves the present images alone, and the caller's size check then rejects the frame. After a
// failed allocation historyTex_ is null, so the next call tries again even at the same size.
void TemporalReSTIRAccumulator::ensureTextures(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || (width == cachedW_ && height == cachedH_ && historyTex_)) return;
  cachedW_ = width;
  cachedH_ = height;
  // New images hold no earlier result, so the next frame must not blend with them.
  hasHistory_ = false;
  // Commands recorded earlier may still use the previous images, so these are parked for one size
  // change instead of being freed. Going from 640x360 to 1280x720 parks the small set without
  // waiting; going on to 1920x1080 waits for the device, frees the 640x360 set and parks the
  // 1280x720 one.
  if (retired_[0] || retired_[1] || retired_[2]) vkDeviceWaitIdle(device_->device());
  retired_ = {std::move(historyTex_), std::move(outputTex_), std::move(motionTex_)};
  // One mask serves all three images: history is sampled and copied into, output and motion are
  // written as storage images, and output is also copied from.
  const VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  historyTex_ = GpuTexture::create(device_, width, height, device_->colourFormat(), usage);
  // Uses the same format as the history image, so the image copy at the end of each frame can move
  // texels unchanged.
  outputTex_ = GpuTexture::create(device_, width, height, device_->colourFormat(), usage);
  motionTex_ = GpuTexture::create(device_, width, height, VK_FORMAT_R16G16_SFLOAT, usage);
  // Either all three images exist or none does, which lets encodeTemporalAccumulate test
  // historyTex_ alone.
  if (!historyTex_ || !outputTex_ || !motionTex_) {
    historyTex_.reset();
    outputTex_.reset();
    motionTex_.reset();
  }
  texturesUndefined_ = true;
}

// Records a frame in this order: barrier, constants, barrier, dispatch, barrier, copy to history,
// barrier. The result is only recorded, so the returned texture holds the new frame once the
// commands have run. At an unchanged size the same output image is returned and overwritten every
// frame, so its readers must be ordered before the next frame's commands.
const GpuTexture& TemporalReSTIRAccumulator::encodeTemporalAccumulate(VkCommandBuffer cb,
                                                                      const GpuTexture& gPosTex,
                                                                      const GpuTexture& currentColorTex,
                                                                      const Mat4f& currentViewProj,
                                                                      float blendAlpha) {
  const std::uint32_t w = currentColorTex.width();
  const std::uint32_t h = currentColorTex.height();
  // Runs before the checks below because they look at the images it may replace.
  ensureTextures(w, h);
  const bool texturesFit = historyTex_ && historyTex_->width() == w && historyTex_->height() == h;
  const bool inputsFit = gPosTex.width() == w && gPosTex.height() == h;
  if (!isReady() || cb == VK_NULL_HANDLE || !texturesFit || !inputsFit) {
    prevViewProj_ = currentViewProj;
    return currentColorTex;
  }

  // Whatever ran before (uploads, the previous frame, a reader of the previous output) is done
  // with these resources before this frame writes them; new textures enter the GENERAL layout.
  std::array<VkImageMemoryBarrier2, 3> layouts{};
  std::uint32_t layoutCount = 0;
  if (texturesUndefined_) {
    for (const GpuTexture* t : {historyTex_.get(), outputTex_.get(), motionTex_.get()}) {
      VkImageMemoryBarrier2& b = layouts[layoutCount++];
      b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
      // Nothing has used these images yet, so there is no earlier work to wait for. Starting from
      // UNDEFINED discards the contents, which is harmless as hasHistory_ is false for new images.
      b.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
      b.dstStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_2_COPY_BIT;
      b.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT |
                        VK_ACCESS_2_TRANSFER_WRITE_BIT;
      b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
      b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = t->image();
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    }
    // Cleared at recording time, not when the GPU runs the transition. This command buffer must
    // therefore be submitted before later ones that take the GENERAL layout for granted.
    texturesUndefined_ = false;
  }
  barrier(cb,
          memoryBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT,
                        VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT |
                            VK_PIPELINE_STAGE_2_COPY_BIT,
                        VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT),
          std::span(layouts.data(), layoutCount));

  // Must be built while prevViewProj_ still holds the matrix of the frame stored in the history
  // image; the member is replaced at the end of this method.
  const TemporalReSTIRUniforms uniforms =
      makeTemporalReSTIRUniforms(prevViewProj_, w, h, blendAlpha, hasHistory_);
  // Copies the values into the command buffer while recording, so the local may go out of scope.
  // The command accepts sizes that are multiples of 4 up to 65536 bytes; the kernel's block is 80
  // bytes, a 64-byte matrix and four 4-byte values.
  vkCmdUpdateBuffer(cb, uniformBuffer_, 0, sizeof uniforms, &uniforms);
  barrier(cb, memoryBarrier(VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_UNIFORM_READ_BIT));

  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
  // The order is the binding order of set 0, as element i is written to binding i. The sampler
  // fields are null because the layout supplies the sampler.
  const std::array<VkDescriptorImageInfo, 5> images{{
      {VK_NULL_HANDLE, gPosTex.view(), VK_IMAGE_LAYOUT_GENERAL},
      {VK_NULL_HANDLE, currentColorTex.view(), VK_IMAGE_LAYOUT_GENERAL},
      {VK_NULL_HANDLE, historyTex_->view(), VK_IMAGE_LAYOUT_GENERAL},
      {VK_NULL_HANDLE, outputTex_->view(), VK_IMAGE_LAYOUT_GENERAL},
      {VK_NULL_HANDLE, motionTex_->view(), VK_IMAGE_LAYOUT_GENERAL},
  }};
  std::array<VkWriteDescriptorSet, 5> writes{};
  for (std::uint32_t i = 0; i < writes.size(); ++i) {
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType =
        i < 3 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    writes[i].pImageInfo = &images[i];
  }
  device_->pushDescriptorSet()(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout_, 0,
                               static_cast<std::uint32_t>(writes.size()), writes.data());
  vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout_, 1, 1, &uniformSet_, 0,
                          nullptr);
  // Rounds up so a partly filled group still covers the edge. For 1920 x 1080 this gives 1935 / 16
  // = 120 and 1095 / 16 = 68 groups; 68 groups span 1088 rows, and the kernel returns early for
  // the 8 rows past the image.
  vkCmdDispatch(cb, (w + kGroupSize - 1) / kGroupSize, (h + kGroupSize - 1) / kGroupSize, 1);

  // The output becomes the next frame's history.
  barrier(cb, memoryBarrier(VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                            VK_PIPELINE_STAGE_2_COPY_BIT,
                            VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT));
  // Copies the whole colour image at mip 0, layer 0. Copying instead of swapping the two images
  // keeps their roles fixed.
  VkImageCopy region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = region.srcSubresource;
  region.extent = {w, h, 1};
  vkCmdCopyImage(cb, outputTex_->image(), VK_IMAGE_LAYOUT_GENERAL, historyTex_->image(),
                 VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  // Makes the output, motion and history writes visible to whatever comes next on the queue, be it
  // a read-back, a display pass or the next frame.
  barrier(cb, memoryBarrier(VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_2_COPY_BIT,
                            VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                            VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT));

  // From here the matrix and the history image describe the same frame, the pair the next call
  // needs for reprojection.
  prevViewProj_ = currentViewProj;
  hasHistory_ = true;
  return *outputTex_;
}

}  // namespace nimbrel
