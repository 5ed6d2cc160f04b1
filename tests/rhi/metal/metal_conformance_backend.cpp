/*
 * Registers the Metal backend with the shared conformance suites through one file-scope object
 * that INSTANTIATE_CONFORMANCE hands to them. createInterface begins a StandinSession on the
 * default SystemProfile and checkAfterTearDown ends it, so the two calls bracket each scenario's
 * interface and device. Because executesWork is false, scenarios judge results from the recorded
 * work, from descriptor references and from the framebuffer's attachments.
 */
#include "conformance_suites.h"
#include "metal_device.h"
#include "metal_framebuffer.h"
#include "metal_probes.h"
#include "metal_resources.h"
#include "sorvo_metal/metal.h"

namespace sorvo::test {

namespace {

// The Metal backend on its stand-in: nothing runs, so the scenarios check the
// objects made, the work recorded and what descriptor sets refer to.
class MetalConformanceBackend : public ConformanceBackend {
public:
    std::string name() const override { return "Metal"; }

    std::unique_ptr<RenderInterface> createInterface() override {
        session.begin(metal_standin::SystemProfile());
        return CreateMetalInterface();
    }

    // Each test program maps only to a shader of the matching Metal function type, so stages
    // differ by that type alone; a value outside the listed cases reaches the trailing nullptr.
    std::unique_ptr<RenderShader> createShader(RenderDevice* device, TestProgram program) override {
        switch (program) {
        case TestProgram::TriangleVertex:
        case TestProgram::FullscreenVertex: return makeStandinShader(device, MTL::FunctionTypeVertex);
        case TestProgram::TriangleFragment:
        case TestProgram::TexturedFragment: return makeStandinShader(device, MTL::FunctionTypeFragment);
        case TestProgram::FillCompute:
        case TestProgram::FetchCompute: return makeStandinShader(device, MTL::FunctionTypeKernel);
        }
        return nullptr;
    }

    bool executesWork() const override { return false; }

    void checkDevice(RenderDevice*) override {}

    void checkAfterTearDown() override { session.end(); }

    // Passes whatever takeCommitted collects from the device to describeWork, so the suites
    // compare recorded work as a list of strings.
    std::optional<std::vector<std::string>> takeRecordedWork(RenderDevice* device) override {
        return describeWork(takeCommitted(device));
    }

    std::optional<bool> descriptorRefersTo(const RenderDescriptorSet* set, uint32_t index,
                                           const DescriptorTarget& target) override {
        return test::descriptorRefersTo(set, index, target);
    }

    // Metal's buffers stay mapped; there is no count to keep.
    std::optional<uint32_t> openMaps(const RenderBuffer*) override { return std::nullopt; }

    std::optional<bool> framebufferContains(const RenderFramebuffer* framebuffer,
                                            const RenderTexture* texture) override {
        // The cast assumes every framebuffer passed here was made by the Metal device.
        const auto* metalFramebuffer = static_cast<const MetalFramebuffer*>(framebuffer);
        // Without this check a null texture would match an empty depth attachment, whose texture
        // pointer is also null.
        if (texture == nullptr) {
            return false;
        }
        for (const MetalAttachment& attachment : metalFramebuffer->colorAttachments) {
            if (attachment.texture == texture) {
                return true;
            }
        }
        return metalFramebuffer->depthAttachment.texture == texture;
    }

    // Stencil counts as bound only when the depth attachment uses the combined D32_FLOAT_S8_UINT
    // format; a depth-only format reports false.
    std::optional<bool> framebufferBindsStencil(const RenderFramebuffer* framebuffer) override {
        return static_cast<const MetalFramebuffer*>(framebuffer)->depthAttachment.format ==
               RenderFormat::D32_FLOAT_S8_UINT;
    }

private:
    // Begun in createInterface and ended in checkAfterTearDown; every scenario run by the single
    // backend object reuses it.
    StandinSession session;
};

MetalConformanceBackend metalBackend;

} // namespace

INSTANTIATE_CONFORMANCE(&metalBackend);

} // namespace sorvo::test
