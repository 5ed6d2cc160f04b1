#pragma once
// The device fixture for the tests that check the Vulkan backend's internals
// (queue families, plans, swap-chain state). Their targets add the backend's
// source folder to the include path; the conformance tests do not.

#include "vulkan_device.h"
#include "vulkan_fixture.h"

namespace sorvo::test {

class VulkanBackendTest : public VulkanTest {
public:
    VulkanDevice* vulkanDevice() const { return static_cast<VulkanDevice*>(device.get()); }
};

} // namespace sorvo::test
