/*
 * Parses a low-mip cache file: records laid back to back, each a 28-byte little-endian header
 * (magic, version, width, height, format, mip count, path length), an array of mip sizes, an array
 * of row pitches, the path, and then each mip's bytes starting at an aligned offset.
 * parseLowMipCache first counts the records to reserve space, then reads them in order. A record
 * that fails clears the output and its error is returned. The formatInfo callback supplies element
 * bytes and block compression for each format, which are used to check each mip's row pitch and
 * footprint against the file.
 */
#include "vesk_textures/vesk_low_mip_cache.h"

#include <algorithm>
#include <bit>

#include "vesk_textures/vesk_filesystem.h"

namespace Vesk {

namespace {

// Seven u32 fields at offsets 0 through 24.
constexpr uint64_t HeaderBytes = 28;

struct ErrorText {
    LowMipCacheError error;
    const char* text;
};

// Looked up by lowMipCacheErrorText.
constexpr ErrorText errorTexts[] = {
    {LowMipCacheError::None, "no error"},
    {LowMipCacheError::BadMagic, "a record does not start with LOMC"},
    {LowMipCacheError::BadVersion, "a record has an unknown version"},
    {LowMipCacheError::Truncated, "a record runs past the end of the file"},
    {LowMipCacheError::BadDimensions, "a record has an impossible size or mip count"},
    {LowMipCacheError::BadRowPitch, "a mip's rows are shorter than its width"},
};

// Reads little-endian numbers and never past `size`.
class Reader {
public:
    Reader(const uint8_t* data, uint64_t size) : data(data), size(size) {}

    // Written as length <= size - offset so that offset + length cannot wrap; offset <= size is
    // tested first, so the subtraction cannot wrap either. With size 100 and offset 96, a length
    // of 8 fails because 8 > 4.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }

    // Callers check has(offset, 4) or a wider range first; this reads without bounds.
    uint32_t u32(uint64_t offset) const {
        const uint8_t* p = data + offset;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    const uint8_t* data;
    uint64_t size;
};

// The mask form needs ReplacementMipmapCacheAlignment to be a power of two; with an alignment of
// 16, 29 rounds up to 32 and 32 stays 32.
uint64_t alignUp(uint64_t offset) {
    return (offset + ReplacementMipmapCacheAlignment - 1) & ~(ReplacementMipmapCacheAlignment - 1);
}

// Checks that the copy of one mip reads only bytes of the file and describes
// rows at least as long as the mip is wide.
LowMipCacheError placeMip(const Reader& file, const LowMipFormatInfo& format, LowMipCacheMip& mip) {
    // An element size of 0 counts as 1, so the divisions below never divide by zero.
    const uint64_t element = std::max<uint32_t>(format.elementBytes, 1);
    const uint64_t texelsPerElement = format.blockCompressed ? 4 : 1;
    // For BC1 (8-byte blocks of 4x4 texels), a pitch of 32 gives 4 blocks, that is 16 texels per
    // row, enough for a width of 13.
    const uint64_t elementsPerRow = (mip.rowPitch + element - 1) / element;
    const uint64_t rowLength = elementsPerRow * texelsPerElement;
    if (rowLength < mip.width || rowLength > UINT32_MAX) {
        return LowMipCacheError::BadRowPitch;
    }
    mip.rowLength = uint32_t(rowLength);
    const uint64_t rows = (mip.height + texelsPerElement - 1) / texelsPerElement;
    const uint64_t lastRowBytes = (mip.width + texelsPerElement - 1) / texelsPerElement * element;
    // Every row but the last is charged at the full pitch, the last only for the bytes its width
    // needs; BC1 at 13x8 with pitch 32 gives 2 rows, 32 bytes for the last, so 1*4*8 + 32 = 64.
    // rows is at least 1 because height is.
    const uint64_t footprint = (rows - 1) * elementsPerRow * element + lastRowBytes;
    if (!file.has(mip.offset, mip.size) || !file.has(mip.offset, footprint)) {
        return LowMipCacheError::Truncated;
    }
    return LowMipCacheError::None;
}

LowMipCacheError readRecord(const Reader& file, uint64_t& offset, const LowMipFormatInfoFunction& formatInfo,
                            LowMipCacheRecord& record) {
    if (!file.has(offset, 8)) {
        return LowMipCacheError::Truncated;
    }
    if (file.u32(offset) != ReplacementMipmapCacheHeaderMagic) {
        return LowMipCacheError::BadMagic;
    }
    // Only a newer version is rejected; older versions are read with the same layout.
    if (file.u32(offset + 4) > ReplacementMipmapCacheHeaderVersion) {
        return LowMipCacheError::BadVersion;
    }
    // The full header is checked after magic and version, so a short record with a wrong magic
    // reports BadMagic rather than Truncated.
    if (!file.has(offset, HeaderBytes)) {
        return LowMipCacheError::Truncated;
    }
    record.width = file.u32(offset + 8);
    record.height = file.u32(offset + 12);
    record.format = file.u32(offset + 16);
    const uint64_t mipCount = file.u32(offset + 20);
    const uint64_t pathLength = file.u32(offset + 24);
    const uint64_t arrays = offset + HeaderBytes;
    // Eight bytes per mip: one u32 size and one u32 pitch. Both counts come from u32 fields, so
    // the products fit in 64 bits.
    if (!file.has(arrays, mipCount * 8) || !file.has(arrays + mipCount * 8, pathLength)) {
        return LowMipCacheError::Truncated;
    }
    // A mip chain can have at most bit_width(largest) levels: 256x64 allows 9, from 256 down to 1.
    const uint32_t largest = std::max(record.width, record.height);
    if (largest == 0 || record.width == 0 || record.height == 0 || mipCount == 0 ||
        mipCount > uint64_t(std::bit_width(largest))) {
        return LowMipCacheError::BadDimensions;
    }
    const uint64_t pathStart = arrays + mipCount * 8;
    record.path =
        toForwardSlashes(std::string(reinterpret_cast<const char*>(file.data + pathStart), size_t(pathLength)));
    offset = pathStart + pathLength;

    // Without a callback a default-constructed format info is used.
    const LowMipFormatInfo format = formatInfo ? formatInfo(record.format) : LowMipFormatInfo();
    record.mips.resize(size_t(mipCount));
    for (uint32_t i = 0; i < mipCount; i++) {
        LowMipCacheMip& mip = record.mips[i];
        // The first mip is aligned after the path, and each later one after the end of the
        // previous mip.
        offset = alignUp(offset);
        mip.offset = offset;
        // Sizes occupy the first mipCount u32s of the arrays, pitches the next mipCount.
        mip.size = file.u32(arrays + 4 * i);
        mip.rowPitch = file.u32(arrays + 4 * (mipCount + i));
        // Each level halves the dimensions, clamped at 1: a 256x64 record's level 7 is 2x1.
        mip.width = std::max(1u, record.width >> i);
        mip.height = std::max(1u, record.height >> i);
        if (LowMipCacheError error = placeMip(file, format, mip); error != LowMipCacheError::None) {
            return error;
        }
        offset += mip.size;
        record.memorySize += mip.size;
    }
    return LowMipCacheError::None;
}

// How many records the file holds, following each record's own sizes; the
// walk stops at the first record that runs past the file (the parse then says
// why), so the count never exceeds what the file's bytes can hold.
size_t countRecords(const Reader& file) {
    // Counts using only the size fields, without checking magic or dimensions; the result only
    // sizes the reservation.
    size_t count = 0;
    uint64_t offset = 0;
    while (offset < file.size) {
        if (!file.has(offset, HeaderBytes)) {
            break;
        }
        const uint64_t mipCount = file.u32(offset + 20);
        const uint64_t pathLength = file.u32(offset + 24);
        const uint64_t arrays = offset + HeaderBytes;
        if (!file.has(arrays, mipCount * 8) || !file.has(arrays + mipCount * 8, pathLength)) {
            break;
        }
        uint64_t end = arrays + mipCount * 8 + pathLength;
        // Stopping once end passes the file keeps alignUp away from overflow.
        for (uint64_t i = 0; i < mipCount && end <= file.size; i++) {
            end = alignUp(end) + file.u32(arrays + 4 * i);
        }
        if (end > file.size) {
            break;
        }
        count++;
        offset = end;
    }
    return count;
}

} // namespace

// Linear search; a value not in the table gives "unknown error".
const char* lowMipCacheErrorText(LowMipCacheError error) {
    for (const ErrorText& row : errorTexts) {
        if (row.error == error) {
            return row.text;
        }
    }
    return "unknown error";
}

LowMipCacheError parseLowMipCache(const uint8_t* data, size_t size, const LowMipFormatInfoFunction& formatInfo,
                                  std::vector<LowMipCacheRecord>& records) {
    // The output is emptied first, so on any failure it holds no records.
    records.clear();
    Reader file(data, size);
    records.reserve(countRecords(file));
    uint64_t offset = 0;
    // Records must cover the file exactly: trailing bytes that do not form a whole record fail the
    // parse, and an empty file gives no records and no error.
    while (offset < size) {
        LowMipCacheRecord record;
        if (LowMipCacheError error = readRecord(file, offset, formatInfo, record); error != LowMipCacheError::None) {
            records.clear();
            return error;
        }
        records.push_back(std::move(record));
    }
    return LowMipCacheError::None;
}

} // namespace Vesk
