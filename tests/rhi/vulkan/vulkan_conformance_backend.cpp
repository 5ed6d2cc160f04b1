#include "vulkan_conformance_backend.h"

#include "conformance_suites.h"
#include "vulkan_fixture.h"
#include "vulkan_probes.h"

// SPIR-V compiled by the build.
#include "fetch_comp.h"
#include "fill_comp.h"
#include "fullscreen_vert.h"
#include "textured_frag.h"
#include "triangle_frag.h"
#include "triangle_vert.h"

namespace sorvo::test {

namespace {

class VulkanConformanceBackend : public ConformanceBackend {
public:
    std::string name() const override { return "Vulkan"; }

    std::unique_ptr<RenderInterface> createInterface() override {
        // Validation is turned on before the interface is created, so its messages are there for
        // checkAfterTearDown to read.
        enableValidation();
        return CreateVulkanInterface();
    }

    std::unique_ptr<RenderShader> createShader(RenderDevice* device, TestProgram program) override {
        switch (program) {
        case TestProgram::TriangleVertex: return make(device, triangle_vert);
        case TestProgram::TriangleFragment: return make(device, triangle_frag);
        case TestProgram::FullscreenVertex: return make(device, fullscreen_vert);
        case TestProgram::TexturedFragment: return make(device, textured_frag);
        case TestProgram::FillCompute: return make(device, fill_comp);
        case TestProgram::FetchCompute: return make(device, fetch_comp);
        }
        // Reached only for a program value outside the listed cases.
        return nullptr;
    }

    bool executesWork() const override { return true; }

    void checkDevice(RenderDevice* device) override {
        // Every buffer and image made by the test is gone; only the device's
        // own stand-ins for null descriptors may remain.
        const uint32_t standIns = nullDescriptorsSupported(device) ? 0 : 3;
        EXPECT_EQ(liveAllocations(device), standIns);
    }

    void checkAfterTearDown() override {
        const std::string messages = validationMessages();
        EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
        // The validation files are removed only after their messages have been read.
        removeValidationFiles();
    }

    // This probe, and descriptorRefersTo below it, return std::nullopt rather than an answer from
    // this backend.
    std::optional<std::vector<std::string>> takeRecordedWork(RenderDevice*) override { return std::nullopt; }

    std::optional<bool> descriptorRefersTo(const RenderDescriptorSet*, uint32_t, const DescriptorTarget&) override {
        return std::nullopt;
    }

    std::optional<uint32_t> openMaps(const RenderBuffer* buffer) override { return mapCount(buffer); }

    std::optional<bool> framebufferContains(const RenderFramebuffer* framebuffer,
                                            const RenderTexture* texture) override {
        return test::framebufferContains(framebuffer, texture);
    }

    std::optional<bool> framebufferBindsStencil(const RenderFramebuffer* framebuffer) override {
        return hasDepthStencilView(framebuffer);
    }

private:
    // sizeof on the array reference gives the code size in bytes, N four-byte words.
    template <size_t N>
    static std::unique_ptr<RenderShader> make(RenderDevice* device, const uint32_t (&code)[N]) {
        return device->createShader(code, sizeof(code), "main", RenderShaderFormat::SPIRV);
    }
};

} // namespace

ConformanceBackend* vulkanConformanceBackend() {
    // A function-local static, so one backend is built on the first call and shared by every later
    // caller.
    static VulkanConformanceBackend backend;
    return &backend;
}

INSTANTIATE_CONFORMANCE(vulkanConformanceBackend());

} // namespace sorvo::test
