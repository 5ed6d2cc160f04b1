#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_harness.h"
#include "sorvo/render_interface.h"
#include "sorvo_vulkan/vulkan.h"

namespace sorvo::test {

// Points the Vulkan loader at Mesa's software driver with the validation layer
// on; the layer writes its errors and warnings to a file that the fixture reads
// once everything is destroyed. Call before creating an interface.
void enableValidation();
// Everything the layer reported since enableValidation(); empty when clean.
std::string validationMessages();
// Removes the settings and log files of this process.
void removeValidationFiles();

// A device on lavapipe with one direct queue, one command list and one fence.
// Tests keep their own objects as locals, so they are gone before TearDown
// destroys the device and checks the validation log.
class VulkanTest : public ::testing::Test, public DeviceHarness {
public:
    void SetUp() override;
    void TearDown() override;

    template <size_t N>
    std::unique_ptr<RenderShader> makeShader(const uint32_t (&code)[N]) {
        return device->createShader(code, sizeof(code), "main", RenderShaderFormat::SPIRV);
    }
};

} // namespace sorvo::test
