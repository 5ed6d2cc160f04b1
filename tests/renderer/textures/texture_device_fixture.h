#pragma once
// A lavapipe device with the validation layer on (the rhi fixture), the TMEM
// decoding pipeline built from the shader library's program, the two texture
// workers and a texture cache on them; helpers to write the image files packs
// hold and to read textures back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vesk_textures/vesk_texture_cache.h"
#include "vulkan_fixture.h"

namespace Vesk::test {

// RGBA8 pixels, R | G << 8 | B << 16 | A << 24 each.
std::vector<uint8_t> encodePNG(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                               int channels = 4);
// A DDS file with a DX10 header: the DXGI format and `levels` levels of data
// (`data` holds all of them, largest first).
std::vector<uint8_t> encodeDDS(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t levels,
                               const std::vector<uint8_t>& data);
// A solid image of one colour.
std::vector<uint32_t> solid(uint32_t width, uint32_t height, uint32_t color);

class TextureCacheOnDevice : public sorvo::test::VulkanTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Replaces the cache (the first one has one stream thread).
    void makeCache(uint32_t streamThreads);
    // The decoded RGBA8 texels of a TMEM texture.
    std::vector<uint32_t> readRGBA(const Texture& texture);
    // The texture a hash's slot shows: its replacement when it has one.
    const Texture* shown(uint64_t hash, uint64_t frame = 0);

    std::unique_ptr<sorvo::RenderPipelineLayout> decodeLayout;
    std::unique_ptr<sorvo::RenderPipeline> decodePipeline;
    std::unique_ptr<DeviceRenderWorker> directWorker;
    std::unique_ptr<DeviceRenderWorker> copyWorker;
    std::unique_ptr<TextureCache> cache;
};

} // namespace Vesk::test
