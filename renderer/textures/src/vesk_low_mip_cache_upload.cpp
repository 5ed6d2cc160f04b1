// The GPU half of the low-mip cache: the whole file is staged once and every
// mip is copied straight from it into its texture.
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "dds/dds.h"
#include "vesk_textures/vesk_low_mip_cache.h"
#include "vesk_textures/vesk_texture_cache.h"

namespace Vesk {

namespace {

using namespace sorvo;

LowMipFormatInfo formatInfo(uint32_t dxgiFormat) {
    return {dds::dxgi_block_bytes(dxgiFormat), dds::dxgi_is_block_compressed(dxgiFormat)};
}

} // namespace

bool TextureCache::setLowMipCache(RenderDevice* device, RenderCommandList* commandList, const uint8_t* data,
                                  size_t size, std::unique_ptr<RenderBuffer>& uploadBuffer,
                                  LowMipCacheTextureMap& textures, uint64_t& totalMemory) {
    std::vector<LowMipCacheRecord> records;
    if (parseLowMipCache(data, size, formatInfo, records) != LowMipCacheError::None) {
        return false;
    }
    // A record that names a path again within the file replaces the earlier
    // one, which then gets no texture at all.
    std::unordered_map<std::string, size_t> lastRecord;
    const uint64_t largest = device->getCapabilities().maxTextureSize;
    for (size_t i = 0; i < records.size(); i++) {
        const LowMipCacheRecord& record = records[i];
        // Files come from packs: a format without a hardware counterpart or a
        // size the device cannot hold rejects the file like any damage.
        if (toRenderFormat(record.format) == RenderFormat::UNKNOWN ||
            (largest != 0 && (record.width > largest || record.height > largest))) {
            return false;
        }
        lastRecord[record.path] = i;
    }

    uploadBuffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size));
    memcpy(uploadBuffer->map(), data, size);
    uploadBuffer->unmap();

    std::vector<std::pair<std::string, std::unique_ptr<Texture>>> created;
    std::vector<RenderTextureBarrier> barriers;
    struct Copy {
        const RenderTexture* texture;
        uint32_t mip;
        RenderTextureCopyLocation source;
    };
    std::vector<Copy> copies;
    for (size_t i = 0; i < records.size(); i++) {
        const LowMipCacheRecord& record = records[i];
        if (lastRecord[record.path] != i || textures.count(record.path) != 0) {
            continue;
        }
        const RenderFormat format = toRenderFormat(record.format);
        auto texture = std::make_unique<Texture>();
        texture->texture = device->createTexture(
            RenderTextureDesc::Texture2D(record.width, record.height, uint32_t(record.mips.size()), format));
        texture->format = format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = uint32_t(record.mips.size());
        texture->memorySize = record.memorySize;
        barriers.push_back({texture->texture.get(), RenderTextureLayout::COPY_DEST});
        for (uint32_t m = 0; m < record.mips.size(); m++) {
            const LowMipCacheMip& mip = record.mips[m];
            copies.push_back({texture->texture.get(), m,
                              RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), format, mip.width,
                                                                         mip.height, 1, mip.rowLength, mip.offset)});
        }
        created.emplace_back(record.path, std::move(texture));
    }

    for (auto& [path, texture] : created) {
        totalMemory += texture->memorySize;
        textures[path] = {std::move(texture), false};
    }
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (const Copy& copy : copies) {
        commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(copy.texture, copy.mip), copy.source);
    }
    return true;
}

} // namespace Vesk
