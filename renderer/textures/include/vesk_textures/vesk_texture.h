#pragma once
// The record every texture of the texture cache lives in: TMEM textures the
// upload thread decodes on the GPU, replacement textures from packs and their
// low-mip placeholders. The owner deletes it whole; the decoded (or image)
// texture goes last.

#include <cstdint>
#include <memory>
#include <vector>

#include "sorvo/render_interface.h"
#include "vesk_base/vesk_load_records.h"

namespace Vesk {

struct Texture {
    // TMEM textures: the workload that uploaded it (the texture map ages slots
    // by it); 0 otherwise.
    uint64_t creationFrame = 0;
    // What shaders sample: RGBA8 decoded from TMEM, or the replacement image.
    std::unique_ptr<sorvo::RenderTexture> texture;
    // TMEM textures: the raw TMEM bytes, one 8-bit unsigned texel per byte.
    std::unique_ptr<sorvo::RenderTexture> tmem;
    // Of `texture`, or of `tmem` when nothing was decoded.
    sorvo::RenderFormat format = sorvo::RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    // TMEM textures: the tile's TLUT mode and descriptor.
    uint32_t tlut = 0;
    LoadTile loadTile;
    // Mip levels of `texture`; 0 for TMEM textures.
    uint32_t mipmaps = 0;
    // Bytes of the staging data of `texture`, counted against the replacement
    // pool; 0 for TMEM textures.
    uint64_t memorySize = 0;
    // TMEM textures: the bytes it was made from (re-hashed when packs change).
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

} // namespace Vesk
