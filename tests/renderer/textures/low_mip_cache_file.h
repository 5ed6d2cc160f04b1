/*
 * Serializes RecordSpec values into the byte layout parseLowMipCache reads. Each record is a
 * magic, six little-endian 32-bit fields, the mip sizes, the row pitches and the path, then each
 * mip's data on a 512-byte file boundary. Defaults give a valid version-3 record, so tests build
 * bad ones by changing a single field.
 */
#pragma once
// Low-mip cache files written by the tests, record by record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Vesk::test {

// Values from the DXGI_FORMAT enumeration, matched by formatInfo in the tests.
constexpr uint32_t DXGI_R8G8B8A8_UNORM = 28;
constexpr uint32_t DXGI_BC1_UNORM = 71;

struct MipSpec {
    uint32_t size;
    uint32_t rowPitch;
};

struct RecordSpec {
    std::string path;
    uint32_t width;
    uint32_t height;
    uint32_t format = DXGI_R8G8B8A8_UNORM;
    std::vector<MipSpec> mips;
    uint32_t version = 3;
    std::string magic = "LOMC";
};

// Little-endian: low byte first.
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// Writes records back to back, padding mip data to 512 bytes of the file; mip
// bytes count up from 0.
inline std::vector<uint8_t> buildFile(const std::vector<RecordSpec>& records) {
    std::vector<uint8_t> out;
    for (const RecordSpec& r : records) {
        out.insert(out.end(), r.magic.begin(), r.magic.end());
        put32(out, r.version);
        put32(out, r.width);
        put32(out, r.height);
        put32(out, r.format);
        put32(out, uint32_t(r.mips.size()));
        put32(out, uint32_t(r.path.size()));
        for (const MipSpec& m : r.mips) {
            put32(out, m.size);
        }
        for (const MipSpec& m : r.mips) {
            put32(out, m.rowPitch);
        }
        out.insert(out.end(), r.path.begin(), r.path.end());
        for (const MipSpec& m : r.mips) {
            // Rounds the file size up to a multiple of 512, e.g. 700 to 1024. No padding follows
            // the last mip, so the next record starts right after it.
            out.resize((out.size() + 511) / 512 * 512);
            for (uint32_t i = 0; i < m.size; i++) {
                // Data bytes run 0, 1, 2 and so on, wrapping at 256.
                out.push_back(uint8_t(i));
            }
        }
    }
    return out;
}

// Mip i halves both sides, never below 1, at 4 bytes a texel: 64 x 16 at mip 5 is 2 x 1, 8 bytes,
// pitch 8. A mipCount of 0 gives no mips.
inline RecordSpec rgba(const std::string& path, uint32_t width, uint32_t height, uint32_t mipCount) {
    RecordSpec r{path, width, height, DXGI_R8G8B8A8_UNORM, {}};
    for (uint32_t i = 0; i < mipCount; i++) {
        uint32_t w = std::max(1u, width >> i);
        uint32_t h = std::max(1u, height >> i);
        r.mips.push_back({w * h * 4, w * 4});
    }
    return r;
}

} // namespace Vesk::test
