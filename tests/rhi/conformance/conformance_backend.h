#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sorvo/render_interface.h"

namespace sorvo::test {

// The programs the scenarios draw and dispatch with (shaders/): each backend
// supplies them in its own shader format.
enum class TestProgram {
    TriangleVertex,
    TriangleFragment,
    FullscreenVertex,
    TexturedFragment,
    FillCompute,
    FetchCompute
};

// What a descriptor may refer to; all null for nothing.
struct DescriptorTarget {
    const RenderBuffer* buffer = nullptr;
    uint64_t bufferOffset = 0;
    const RenderBufferFormattedView* formattedView = nullptr;
    const RenderTexture* texture = nullptr;
    const RenderTextureView* textureView = nullptr;
    const RenderSampler* sampler = nullptr;
};

// A backend under the scenarios written once over the hardware interface.
// Every backend answers whether objects are made and accepted; GPU results are
// checked where the backend runs the work (Vulkan on lavapipe), recorded work
// and descriptor contents where it can show them (Metal on its stand-in).
class ConformanceBackend {
public:
    virtual ~ConformanceBackend() = default;
    virtual std::string name() const = 0;
    // Prepares the process for one test and makes the interface.
    virtual std::unique_ptr<RenderInterface> createInterface() = 0;
    virtual std::unique_ptr<RenderShader> createShader(RenderDevice* device, TestProgram program) = 0;
    // Whether submitted work runs, so that results can be read back.
    virtual bool executesWork() const = 0;
    // Checks made before the device is destroyed, and once everything is.
    virtual void checkDevice(RenderDevice* device) = 0;
    virtual void checkAfterTearDown() = 0;

    // The work submitted on the device since the last call, in order, as
    // neutral words:
    //   "pass" then " c<i>=<load|clear>" per colour attachment and " d=..."
    //   and " s=..." for depth and stencil: a render pass begins;
    //   "clear colour <n> rects", "clear depth <n> rects": rectangle clears;
    //   "draw <vertices>", "draw indexed <indices>";
    //   "dispatch <x>,<y>,<z>";
    //   "copy buffer <bytes>", "copy buffer to texture <w>x<h>",
    //   "copy texture", "copy texture region <w>x<h>";
    //   "resolve", "resolve region <w>x<h>";
    //   "timestamp <query>".
    // None where the backend cannot show what it recorded.
    virtual std::optional<std::vector<std::string>> takeRecordedWork(RenderDevice* device) = 0;
    // Whether descriptor `index` of the set refers to the target (an empty
    // target: to nothing); none where the backend cannot tell.
    virtual std::optional<bool> descriptorRefersTo(const RenderDescriptorSet* set, uint32_t index,
                                                   const DescriptorTarget& target) = 0;
    // How many maps of the buffer's memory are open; none where the backend
    // keeps no count.
    virtual std::optional<uint32_t> openMaps(const RenderBuffer* buffer) = 0;
    // Whether the texture is one of the framebuffer's attachments, and
    // whether its depth attachment is bound with its stencil; none where the
    // backend cannot tell.
    virtual std::optional<bool> framebufferContains(const RenderFramebuffer* framebuffer,
                                                    const RenderTexture* texture) = 0;
    virtual std::optional<bool> framebufferBindsStencil(const RenderFramebuffer* framebuffer) = 0;
};

// Test names show the backend's name.
inline void PrintTo(ConformanceBackend* backend, std::ostream* os) { *os << backend->name(); }

} // namespace sorvo::test
