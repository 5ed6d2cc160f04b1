/*
 * Turns PNG or DDS bytes into a device texture, a filled upload buffer and copy commands recorded
 * on the given command list. loadTextureFromBytes chooses by signature: PNG is decoded by
 * stb_image to RGBA8 and passed to setRGBA32, and DDS is parsed by setDDS. Both paths check the
 * size against the device, lay rows into staging at padded pitches, and record a barrier and
 * copyTextureRegion; the recorded copies read from uploadResource. memorySize is set to the
 * staging size.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>

#include "dds/dds.h"
#include "vesk_textures/vesk_texture_cache.h"

// Our own copy of the decoder, private to this file (the UI has its own).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace Vesk {

namespace {

using namespace sorvo;

constexpr uint8_t PNGSignature[4] = {0x89, 0x50, 0x4E, 0x47};
constexpr uint8_t DDSSignature[4] = {'D', 'D', 'S', ' '};
// Staging rows start on multiples of RowAlignment bytes, mip levels on
// multiples of LevelAlignment: what placed-footprint copies need.
constexpr uint64_t RowAlignment = 256;
constexpr uint64_t LevelAlignment = 512;

// This rounds up to a multiple: 520 at 256 becomes 768.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Only four bytes are compared, so a truncated file passes here and is refused later by the
// decoder.
bool startsWith(const uint8_t* bytes, size_t size, const uint8_t (&signature)[4]) {
    return size >= 4 && memcmp(bytes, signature, 4) == 0;
}

// The device's largest texture side; images beyond it are refused before
// anything is created.
bool fitsDevice(RenderDevice* device, uint32_t width, uint32_t height) {
    // A reported size of zero is treated as no limit.
    const uint64_t largest = device->getCapabilities().maxTextureSize;
    if (largest != 0 && (width > largest || height > largest)) {
        fprintf(stderr, "Texture refused: %u by %u is larger than the device's largest texture (%llu).\n", width,
                height, (unsigned long long)largest);
        return false;
    }
    return true;
}

// With no pool the device allocates; with a pool and a mutex the call is locked; with a pool alone
// the pool is used without locking.
void createStagingBuffer(RenderDevice* device, uint64_t size, std::unique_ptr<RenderBuffer>& uploadResource,
                         RenderPool* pool, std::mutex* poolMutex) {
    const RenderBufferDesc desc = RenderBufferDesc::UploadBuffer(size);
    if (pool == nullptr) {
        uploadResource = device->createBuffer(desc);
    } else if (poolMutex != nullptr) {
        std::lock_guard lock(*poolMutex);
        uploadResource = pool->createBuffer(desc);
    } else {
        uploadResource = pool->createBuffer(desc);
    }
}

} // namespace

std::unique_ptr<Texture> TextureCache::loadTextureFromBytes(RenderDevice* device, RenderCommandList* commandList,
                                                            const std::vector<uint8_t>& bytes,
                                                            std::unique_ptr<RenderBuffer>& uploadResource,
                                                            RenderPool* pool, std::mutex* poolMutex) {
    auto texture = std::make_unique<Texture>();
    if (startsWith(bytes.data(), bytes.size(), PNGSignature)) {
        // stb takes an int length, so larger inputs are refused before the cast.
        if (bytes.size() > size_t(INT_MAX)) {
            return nullptr;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        // The size is known before any pixel is decoded, so an image the device
        // cannot hold costs no memory.
        if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) ||
            !fitsDevice(device, uint32_t(width), uint32_t(height))) {
            return nullptr;
        }
        // Asking for 4 channels always yields RGBA8, whatever channel count the file has.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
        if (pixels == nullptr) {
            return nullptr;
        }
        const uint64_t rowPitch = uint64_t(width) * 4;
        const bool set = setRGBA32(texture.get(), device, commandList, pixels, rowPitch * uint64_t(height),
                                   uint32_t(width), uint32_t(height), uint32_t(rowPitch), uploadResource, pool,
                                   poolMutex);
        stbi_image_free(pixels);
        // The texture is returned only when setRGBA32 succeeds; the pixels are freed either way.
        return set ? std::move(texture) : nullptr;
    }
    if (startsWith(bytes.data(), bytes.size(), DDSSignature)) {
        if (!setDDS(texture.get(), device, commandList, bytes.data(), bytes.size(), uploadResource, pool, poolMutex)) {
            return nullptr;
        }
        return texture;
    }
    // Any other signature gives no texture.
    return nullptr;
}

bool TextureCache::setRGBA32(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                             const uint8_t* bytes, size_t byteCount, uint32_t width, uint32_t height,
                             uint32_t rowPitch, std::unique_ptr<RenderBuffer>& uploadResource, RenderPool* pool,
                             std::mutex* poolMutex) {
    // The last row needs only width × 4 bytes: width 3, height 2 and pitch 16 require 16 + 12 = 28
    // bytes.
    if (width == 0 || height == 0 || uint64_t(rowPitch) < uint64_t(width) * 4 ||
        uint64_t(rowPitch) * (height - 1) + uint64_t(width) * 4 > byteCount || !fitsDevice(device, width, height)) {
        return false;
    }
    texture->format = RenderFormat::R8G8B8A8_UNORM;
    texture->width = width;
    texture->height = height;
    texture->mipmaps = 1;
    texture->texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, texture->format));

    // Width 100 gives a rowPitch of 400 and a staging pitch of 512; memorySize counts the padded
    // size.
    const uint64_t pitch = alignUp(rowPitch, RowAlignment);
    createStagingBuffer(device, pitch * height, uploadResource, pool, poolMutex);
    texture->memorySize = pitch * height;
    auto* staging = static_cast<uint8_t*>(uploadResource->map());
    // Aligned rows go in one copy; otherwise each row lands at its padded offset.
    if (pitch == rowPitch) {
        memcpy(staging, bytes, pitch * height);
    } else {
        for (uint32_t row = 0; row < height; row++) {
            memcpy(staging + pitch * row, bytes + uint64_t(rowPitch) * row, rowPitch);
        }
    }
    uploadResource->unmap();

    commandList->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture->texture.get(),
                                                                         RenderTextureLayout::COPY_DEST});
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(texture->texture.get(), 0),
        RenderTextureCopyLocation::PlacedFootprint(uploadResource.get(), texture->format, width, height, 1,
                                                   uint32_t(pitch / RenderFormatSize(texture->format))));
    return true;
}

bool TextureCache::setDDS(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                          const uint8_t* bytes, size_t byteCount, std::unique_ptr<RenderBuffer>& uploadResource,
                          RenderPool* pool, std::mutex* poolMutex) {
    dds::Image image;
    const dds::Error error = dds::read(std::span<const uint8_t>(bytes, byteCount), image);
    // A buffer that is not DDS is refused silently; other parse errors are reported.
    if (error == dds::Error::NotDds) {
        return false;
    }
    if (error != dds::Error::None) {
        fprintf(stderr, "DDS texture refused: %s.\n", dds::error_text(error));
        return false;
    }
    const RenderFormat format = toRenderFormat(image.dxgi_format);
    if (format == RenderFormat::UNKNOWN) {
        fprintf(stderr, "DDS texture refused: DXGI format %u has no hardware counterpart.\n", image.dxgi_format);
        return false;
    }
    // Block-compressed images are rounded up to whole 4 × 4 blocks: 17 becomes 20.
    const uint32_t block = dds::dxgi_is_block_compressed(image.dxgi_format) ? 4 : 1;
    const uint32_t width = uint32_t(alignUp(image.width, block));
    const uint32_t height = uint32_t(alignUp(image.height, block));
    if (!fitsDevice(device, width, height)) {
        return false;
    }
    const uint32_t levels = uint32_t(image.levels.size());
    texture->texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, levels, format));
    texture->width = width;
    texture->height = height;
    texture->mipmaps = levels;
    texture->format = format;

    // Level m: rows padded to pitches[m], starting at offsets[m]. The texture
    // was rounded up to whole blocks, so a level may span a block more than
    // the file holds (17 texels halve to 8 in the file, 20 to 10 in the
    // texture): the staging covers the texture's level and the rest stays zero.
    const uint64_t element = RenderFormatSize(format);
    // A whole number of elements per row too (12-byte texels).
    const uint64_t rowAlignment = std::lcm(RowAlignment, element);
    std::vector<uint64_t> pitches(levels);
    std::vector<uint64_t> rows(levels);
    std::vector<uint64_t> offsets(levels);
    uint64_t end = 0;
    for (uint32_t m = 0; m < levels; m++) {
        const dds::Level& level = image.levels[m];
        // across counts blocks (texels when block is 1) in level m: width 20 at level 1 is 10
        // texels, which is 3 blocks.
        const uint64_t across = (std::max(width >> m, 1u) + block - 1) / block;
        // The pitch is the larger of the file's row bytes and the texture's row need; for 12-byte
        // texels rowAlignment is lcm(256, 12) = 768.
        pitches[m] = alignUp(std::max<uint64_t>(level.row_bytes, across * element), rowAlignment);
        rows[m] = std::max<uint64_t>(level.rows, (std::max(height >> m, 1u) + block - 1) / block);
        // Level 0 starts at 0; each later level starts at the next 512 multiple after the previous
        // end.
        offsets[m] = m == 0 ? 0 : alignUp(end, LevelAlignment);
        end = offsets[m] + pitches[m] * rows[m];
    }
    createStagingBuffer(device, end, uploadResource, pool, poolMutex);
    texture->memorySize = end;
    auto* staging = static_cast<uint8_t*>(uploadResource->map());
    // Zeroing first leaves the padding and the extra block rows and columns as zeros.
    memset(staging, 0, end);
    for (uint32_t m = 0; m < levels; m++) {
        const dds::Level& level = image.levels[m];
        const uint8_t* source = bytes + level.offset;
        // When the file layout matches, the level is copied whole; otherwise rows are copied one
        // by one with the file's row bytes.
        if (level.row_bytes == pitches[m] && level.rows == rows[m]) {
            memcpy(staging + offsets[m], source, pitches[m] * rows[m]);
        } else {
            for (uint32_t row = 0; row < level.rows; row++) {
                memcpy(staging + offsets[m] + pitches[m] * row, source + uint64_t(level.row_bytes) * row,
                       level.row_bytes);
            }
        }
    }
    uploadResource->unmap();

    commandList->barriers(RenderBarrierStage::COPY,
                          RenderTextureBarrier{texture->texture.get(), RenderTextureLayout::COPY_DEST});
    for (uint32_t m = 0; m < levels; m++) {
        // The pitch is converted back to texels: a 512-byte pitch at 4 bytes with block 1 gives
        // 128.
        const uint32_t rowWidth = block * uint32_t(pitches[m] / element);
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture->texture.get(), m),
            RenderTextureCopyLocation::PlacedFootprint(uploadResource.get(), format, std::max(width >> m, 1u),
                                                       std::max(height >> m, 1u), 1, rowWidth, offsets[m]));
    }
    return true;
}

} // namespace Vesk
