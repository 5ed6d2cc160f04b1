#pragma once
// DDS files: "DDS " magic, a 124-byte header, an optional 20-byte DX10 header,
// then each mip level of the first (only) image in order, largest first. Block
// compressed formats store 4 by 4 texel blocks; a level's rows are block rows.
// Every format is also named by its DXGI number, which a legacy header (FourCC
// codes, channel masks) is translated to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dds {

// The formats with a name of their own here; any other format the reader can
// lay out reads as Unknown with its DXGI number in Image::dxgi_format.
enum class Format : uint32_t {
    Unknown,
    R8G8B8A8Unorm,
    B8G8R8A8Unorm,
    BC1Unorm,
    BC2Unorm,
    BC3Unorm,
    BC4Unorm,
    BC5Unorm,
    BC7Unorm,
};

enum class Error : uint32_t {
    None,
    NotDds,          // no "DDS " magic or a header of the wrong size
    Truncated,       // the file ends before the headers or before a level's data
    Unsupported,     // a pixel format, dimension or array this reader does not take
    TooLarge,        // a side past max_side, or no size at all
};

const char* error_text(Error error);

struct Level {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t offset = 0;    // from the start of the file
    uint64_t size = 0;      // bytes
    uint32_t row_bytes = 0; // one row of texels, or of 4-texel blocks
    uint32_t rows = 0;      // texel rows, or block rows
};

struct Image {
    Format format = Format::Unknown;
    uint32_t dxgi_format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Level> levels;
};

inline constexpr uint32_t max_side = 16384;

// Bytes of one texel (uncompressed) or of one 4 by 4 block (compressed).
uint32_t format_block_bytes(Format format);
bool format_is_block_compressed(Format format);

// The same by DXGI number; 0 bytes for a format the reader cannot lay out
// (sub-byte, packed 4:2:2 and video formats, and numbers it does not know).
uint32_t dxgi_block_bytes(uint32_t dxgi_format);
bool dxgi_is_block_compressed(uint32_t dxgi_format);

// Reads the headers and lays out the levels; the data is not copied. Cube
// maps, volumes and arrays are refused; a one-dimensional image reads as an
// image of one row.
Error read(std::span<const uint8_t> file, Image& out);

} // namespace dds
