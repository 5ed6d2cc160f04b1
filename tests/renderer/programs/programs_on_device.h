#pragma once
// A lavapipe device with the validation layer on (the rhi fixture) and a
// shader library built on it, with helpers to make the textures and buffers the
// utility programs read and write and to run a record.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "vesk_programs/vesk_shader_library.h"
#include "vulkan_fixture.h"

namespace Vesk::test {

// The element view of an RDRAM image by pixel size (8, 16 or 32 bits).
sorvo::RenderFormat rdramElementFormat(uint32_t siz);
uint32_t rdramElementBytes(uint32_t siz);

class ProgramsOnDevice : public sorvo::test::VulkanTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A 2D texture holding `data` (tightly packed rows), left readable by
    // shaders; flags may add storage or render-target use.
    std::unique_ptr<sorvo::RenderTexture> makeTexture(uint32_t width, uint32_t height, sorvo::RenderFormat format,
                                                      const void* data, uint32_t flags = 0);
    // A storage image filled with `data`, left in the general layout.
    std::unique_ptr<sorvo::RenderTexture> makeStorageTexture(uint32_t width, uint32_t height,
                                                             sorvo::RenderFormat format, const void* data);
    // The emulated TMEM image: a one-dimensional texture of 4096 bytes.
    std::unique_ptr<sorvo::RenderTexture> makeTMEM(const std::vector<uint8_t>& bytes);

    // A device-local buffer holding `data`, usable as a structured, storage or
    // texel buffer.
    std::unique_ptr<sorvo::RenderBuffer> makeDataBuffer(const void* data, uint64_t size);

    // Records and submits one dispatch of a compute record (the list must be
    // idle).
    void runCompute(const ShaderRecord& record, std::initializer_list<sorvo::RenderDescriptorSet*> sets,
                    const void* pushConstants, uint32_t groupsX, uint32_t groupsY);

    // A render target of the given sample count, cleared in its own
    // submission, left for drawing.
    std::unique_ptr<sorvo::RenderTexture> makeColorTarget(uint32_t width, uint32_t height, sorvo::RenderFormat format,
                                                          uint32_t samples, sorvo::RenderColor clear);
    std::unique_ptr<sorvo::RenderTexture> makeDepthTarget(uint32_t width, uint32_t height, uint32_t samples,
                                                          float clear);

    // Records and submits one full-screen draw of a graphics record into the
    // targets (colour, and depth or none), then leaves them readable by shaders.
    void drawFullScreen(const ShaderRecord& record, std::initializer_list<sorvo::RenderDescriptorSet*> sets,
                        const void* pushConstants, sorvo::RenderTexture* color, sorvo::RenderTexture* depth,
                        uint32_t width, uint32_t height);

    std::unique_ptr<ShaderLibrary> library;
};

} // namespace Vesk::test
