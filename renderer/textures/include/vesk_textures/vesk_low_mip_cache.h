#pragma once
// The low-mip cache file of a texture pack ("vesk-low-mip-cache.bin"): the
// smallest mips of many replacement textures, shown while the full images
// stream in. The file comes from a pack, so it is read as a whole and
// rejected as a whole when any record does not fit the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vesk {

constexpr uint32_t ReplacementMipmapCacheHeaderMagic = 0x434D4F4C; // "LOMC" as little-endian bytes
constexpr uint32_t ReplacementMipmapCacheHeaderVersion = 3;
// Mip data starts on multiples of this, counted from the start of the file.
constexpr uint64_t ReplacementMipmapCacheAlignment = 512;

// One mip as a copy from the staged file into a texture subresource.
struct LowMipCacheMip {
    uint64_t offset = 0;    // byte offset of the data in the file
    uint32_t size = 0;      // bytes of the data
    uint32_t rowPitch = 0;  // bytes per row (per row of 4x4 blocks when block-compressed)
    uint32_t width = 0;     // texels
    uint32_t height = 0;    // texels
    uint32_t rowLength = 0; // row length of the copy's source footprint, in texels
};

struct LowMipCacheRecord {
    std::string path; // pack-relative path of the replacement file, '/' separators
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;     // DXGI format number
    uint64_t memorySize = 0; // sum of the mip sizes
    std::vector<LowMipCacheMip> mips;
};

// Size of one element of a DXGI format: a texel, or a 4x4 block for the
// block-compressed formats. Supplied by the texture code that converts DXGI
// numbers to hardware formats.
struct LowMipFormatInfo {
    uint32_t elementBytes = 1;
    bool blockCompressed = false;
};
using LowMipFormatInfoFunction = std::function<LowMipFormatInfo(uint32_t dxgiFormat)>;

// clang-format off
enum class LowMipCacheError : uint32_t {
    None = 0,
    BadMagic,
    BadVersion,
    Truncated,      // a header, array, path or mip runs past the end of the file
    BadDimensions,  // zero size or more mips than the size allows
    BadRowPitch,    // rows shorter than the mip's width
};
// clang-format on
const char* lowMipCacheErrorText(LowMipCacheError error);

// vesk_low_mip_cache.cpp
// Reads every record of the file in order. On any error `records` is left empty.
LowMipCacheError parseLowMipCache(const uint8_t* data, size_t size, const LowMipFormatInfoFunction& formatInfo,
                                  std::vector<LowMipCacheRecord>& records);

} // namespace Vesk
