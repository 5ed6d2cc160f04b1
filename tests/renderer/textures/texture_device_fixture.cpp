/*
 * Builds a texture-cache test fixture on a Vulkan device and provides helpers for image files and
 * readback. SetUp creates the compute pipeline that decodes TMEM on the GPU, a direct worker and a
 * copy worker, and a cache with one stream thread. The cache is given raw pointers to the workers
 * and the pipeline, so it is always reset before them. The free functions build PNG and DDS files
 * in memory for the loader tests. readRGBA and shown read results back through the cache.
 */
#include "texture_device_fixture.h"

#include <cstring>

#include "sorvo/render_builders.h"
#include "vesk_programs/vesk_shader_program.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace Vesk::test {

using namespace sorvo;

namespace {

// Writes the value's four bytes in host byte order at out[offset], overwriting them; the buffer
// must already be long enough.
void appendWord(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    memcpy(out.data() + offset, &value, 4);
}

} // namespace

// Each channel takes the next byte of the pixel from the low end, so 1 channel keeps R and 3 keep
// R, G and B. The rows are packed, giving a stride of width * channels.
std::vector<uint8_t> encodePNG(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, int channels) {
    std::vector<uint8_t> packed;
    for (uint32_t pixel : pixels) {
        for (int c = 0; c < channels; c++) {
            packed.push_back(uint8_t(pixel >> (8 * c)));
        }
    }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(packed.data(), int(width) * channels, int(width), int(height),
                                               channels, &length);
    // The encoder allocates the file, so it is copied out and freed with stb's own deallocator.
    std::vector<uint8_t> bytes(png, png + length);
    STBIW_FREE(png);
    return bytes;
}

std::vector<uint8_t> encodeDDS(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t levels,
                               const std::vector<uint8_t>& data) {
    // The 4-byte magic, the 124-byte header and the 20-byte DX10 extension put the level data at
    // byte 148.
    std::vector<uint8_t> file(148 + data.size(), 0);
    memcpy(file.data(), "DDS ", 4);
    appendWord(file, 4, 124);
    // These are the header flags for caps, height, width and pixel format; the mip-count flag is
    // added only when there is more than one level.
    appendWord(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
    appendWord(file, 12, height);
    appendWord(file, 16, width);
    appendWord(file, 28, levels);
    appendWord(file, 76, 32);
    // A pixel-format flag of FOURCC with the code "DX10" tells readers to take the format from the
    // extension at 128.
    appendWord(file, 80, 0x4);
    memcpy(file.data() + 84, "DX10", 4);
    appendWord(file, 128, dxgiFormat);
    // Resource dimension 3 is a 2D texture, and the array size at 140 is 1; the pitch and the
    // remaining fields stay zero.
    appendWord(file, 132, 3);
    appendWord(file, 140, 1);
    if (!data.empty()) {
        memcpy(file.data() + 148, data.data(), data.size());
    }
    return file;
}

std::vector<uint32_t> solid(uint32_t width, uint32_t height, uint32_t color) {
    // Widening to size_t before multiplying keeps large dimensions from overflowing 32 bits.
    return std::vector<uint32_t>(size_t(width) * height, color);
}

void TextureCacheOnDevice::SetUp() {
    VulkanTest::SetUp();
    // This set is built only for its layout description; no resources are bound here.
    TextureDecodeDescriptorSet set(nullptr);
    RenderPipelineLayoutBuilder layout;
    layout.begin();
    layout.addPushConstant(sizeof(interop::TextureDecodeCB), RenderShaderStageFlag::COMPUTE);
    layout.addDescriptorSet(set.description());
    layout.end();
    decodeLayout = device->createPipelineLayout(layout.getPipelineLayoutDesc());
    auto shader = createShaderProgram(device.get(), RenderShaderFormat::SPIRV, VESK_SHADER_PROGRAM(TextureDecodeCS),
                                      ComputeEntryPoint);
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = decodeLayout.get();
    desc.computeShader = shader.get();
    desc.threadGroupSizeX = 8;
    desc.threadGroupSizeY = 8;
    desc.threadGroupSizeZ = 1;
    decodePipeline = device->createComputePipeline(desc);
    directWorker = std::make_unique<DeviceRenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    copyWorker = std::make_unique<DeviceRenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    // The first cache has one stream thread; tests that need a different count call makeCache
    // again.
    makeCache(1);
}

void TextureCacheOnDevice::makeCache(uint32_t streamThreads) {
    // The old cache is destroyed before the new one is built, so two caches never use the same
    // workers at once.
    cache.reset();
    cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), streamThreads,
                                           TextureDecodePipeline{decodePipeline.get(), decodeLayout.get()});
}

void TextureCacheOnDevice::TearDown() {
    // Reverse of construction: the cache goes before the workers and pipeline it points to.
    cache.reset();
    copyWorker.reset();
    directWorker.reset();
    decodePipeline.reset();
    decodeLayout.reset();
    VulkanTest::TearDown();
}

std::vector<uint32_t> TextureCacheOnDevice::readRGBA(const Texture& texture) {
    const std::vector<uint8_t> bytes =
        readTexture(texture.texture.get(), RenderFormat::R8G8B8A8_UNORM, texture.width, texture.height);
    // Each group of four bytes is read as one uint32 in host order. On a little-endian host, R
    // lands in the low byte, the same packing encodePNG reads.
    std::vector<uint32_t> texels(bytes.size() / 4);
    memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
}

const Texture* TextureCacheOnDevice::shown(uint64_t hash, uint64_t frame) {
    uint32_t index = 0;
    // If the cache does not know the hash, the result is nullptr.
    if (!cache->useTexture(hash, frame, index)) {
        return nullptr;
    }
    // The slot is read under the cache's mutex because the upload thread can change the map at the
    // same time.
    std::lock_guard lock(cache->cacheMutex);
    const Texture* replacement = cache->textureMap.replacement(index);
    return replacement != nullptr ? replacement : cache->textureMap.get(index);
}

} // namespace Vesk::test
