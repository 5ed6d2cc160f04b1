// The shader library builds every pipeline on a real device (Mesa's software
// driver) with the validation layer on and no message, at one sample and at
// every sample count the device offers for the game's targets.

#include <gtest/gtest.h>

#include "library_records.h"
#include "vesk_programs/vesk_render_target_formats.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vulkan_fixture.h"

namespace Vesk::test {
namespace {

class ShaderLibraryOnDevice : public sorvo::test::VulkanTest {};

TEST_F(ShaderLibraryOnDevice, BuildsEveryPipelineWithoutValidationMessages) {
    for (const bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR ? "high-precision colour" : "8-bit colour");
        ShaderLibrary library(usesHDR, false);
        library.setupCommonShaders(renderInterface.get(), device.get());
        const uint32_t supported = device->getSampleCountsSupported(RenderTargetFormats::colorBufferFormat(usesHDR)) &
                                   device->getSampleCountsSupported(RenderTargetFormats::depthBufferFormat());
        bool multisampled = false;
        for (const uint32_t count : {2u, 4u, 8u}) {
            if ((supported & count) == 0) {
                continue;
            }
            sorvo::RenderMultisampling multisampling;
            multisampling.sampleCount = count;
            library.setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
            multisampled = true;
        }
        library.setupMultisamplingShaders(renderInterface.get(), device.get(), sorvo::RenderMultisampling());
        ASSERT_TRUE(multisampled) << "the device offers no multisampled targets";
        for (const auto& [name, record] : libraryRecords(library)) {
            EXPECT_TRUE(record->isBuilt()) << name;
        }
    }
}

} // namespace
} // namespace Vesk::test
