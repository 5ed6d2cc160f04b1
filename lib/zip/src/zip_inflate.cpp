#include "zip/zip.h"

#include <algorithm>
#include <limits>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace zip {

Error inflate_raw(std::span<const uint8_t> src, std::span<uint8_t> dst) {
    z_stream stream{};
    // Negative window bits: raw deflate, as zip stores it, without zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return Error::CorruptData;
    }
    // zlib counts in 32-bit units; larger spans are fed in pieces.
    constexpr size_t piece = std::numeric_limits<uInt>::max();
    size_t in_done = 0;
    size_t out_done = 0;
    int status = Z_OK;
    // zlib refuses a null output pointer even with no room behind it.
    uint8_t no_room = 0;
    while (status == Z_OK) {
        size_t in_left = src.size() - in_done;
        size_t out_left = dst.size() - out_done;
        stream.next_in = const_cast<Bytef*>(src.data() + in_done);
        stream.avail_in = uInt(std::min(in_left, piece));
        stream.next_out = dst.empty() ? &no_room : dst.data() + out_done;
        stream.avail_out = uInt(std::min(out_left, piece));
        uInt in_given = stream.avail_in;
        uInt out_given = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        in_done += in_given - stream.avail_in;
        out_done += out_given - stream.avail_out;
        if (status == Z_BUF_ERROR) {
            // No progress: either the input ended early or the output is full
            // while the stream still wants to write more than declared.
            break;
        }
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END) {
        return out_done == dst.size() ? Error::None : Error::SizeMismatch;
    }
    if (status == Z_BUF_ERROR) {
        return out_done == dst.size() ? Error::SizeMismatch : Error::CorruptData;
    }
    return Error::CorruptData;
}

Error decompress_zstd(std::span<const uint8_t> src, std::span<uint8_t> dst) {
    size_t result = ZSTD_decompress(dst.data(), dst.size(), src.data(), src.size());
    if (ZSTD_isError(result)) {
        return ZSTD_getErrorCode(result) == ZSTD_error_dstSize_tooSmall ? Error::SizeMismatch : Error::CorruptData;
    }
    return result == dst.size() ? Error::None : Error::SizeMismatch;
}

} // namespace zip
