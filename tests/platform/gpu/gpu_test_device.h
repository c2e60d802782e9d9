// The device the GPU tests run on: Mesa's CPU driver (lavapipe), with the validation layer when
// it is installed. Each test checks that the layer reported no error during it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel::testing {

class GpuTest : public ::testing::Test {
 protected:
  static std::shared_ptr<VulkanComputeDevice> sharedDevice(std::string* whyNot) {
    // The validation layer keeps some allocations to the end of the process; kept loaded, they
    // are attributed to it (scripts/lsan.supp) instead of to an unloaded module.
    static void* const layer = ::dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    (void)layer;
    static std::string reason;
    static const std::shared_ptr<VulkanComputeDevice> device =
        VulkanComputeDevice::create({.deviceNameContains = "llvmpipe", .validation = true}, &reason);
    *whyNot = reason;
    return device;
  }

  void SetUp() override {
    std::string whyNot;
    device_ = sharedDevice(&whyNot);
    ASSERT_TRUE(device_) << "lavapipe (mesa-vulkan-drivers) is needed: " << whyNot;
    messagesBefore_ = device_->validationMessages().size();
  }

  void TearDown() override {
    if (!device_) return;
    const auto messages = device_->validationMessages();
    for (std::size_t i = messagesBefore_; i < messages.size(); ++i)
      ADD_FAILURE() << "validation: " << messages[i];
  }

  std::shared_ptr<VulkanComputeDevice> device_;
  std::size_t messagesBefore_ = 0;
};

}  // namespace nimbrel::testing
