/*
 * Copies byte ranges between a host buffer and N64 byte order, where each byte's host offset is
 * its N64 address XOR 3. Unaligned leading and trailing bytes are copied one at a time. Whole
 * aligned words are copied with one memcpy and a 32-bit byte swap. Bytes outside the buffer read
 * as zero and are dropped on write.
 */
#include "vesk_framebuffers/vesk_rdram_bytes.h"

#include <cstring>

namespace Vesk {

namespace {

uint32_t swapWord(uint32_t word) { return __builtin_bswap32(word); }

} // namespace

void readN64Order(const RDRAMBytes& source, uint32_t address, uint8_t* out, uint32_t count) {
    uint32_t i = 0;
    auto readByte = [&](uint64_t n64) -> uint8_t {
        // Example: N64 address 0x101 sits at host offset 0x102; a byte outside source's window
        // reads as 0.
        const uint64_t host = n64 ^ 3;
        return host >= source.address && host - source.address < source.size ? source.bytes[host - source.address]
                                                                             : uint8_t(0);
    };
    // Leading bytes up to a word boundary, whole words, then the tail.
    for (; i < count && ((uint64_t(address) + i) & 3) != 0; i++) out[i] = readByte(uint64_t(address) + i);
    for (; i + 4 <= count; i += 4) {
        const uint64_t host = uint64_t(address) + i;
        // A word that is only partly inside the window falls back to per-byte reads, so its
        // missing bytes become zero.
        if (host < source.address || host - source.address + 4 > source.size) {
            for (uint32_t k = 0; k < 4; k++) out[i + k] = readByte(host + k);
            continue;
        }
        uint32_t word;
        std::memcpy(&word, source.bytes + (host - source.address), 4);
        word = swapWord(word);
        std::memcpy(out + i, &word, 4);
    }
    for (; i < count; i++) out[i] = readByte(uint64_t(address) + i);
}

void writeN64Order(const RDRAMView& rdram, uint32_t address, const uint8_t* in, uint32_t count) {
    uint32_t i = 0;
    auto writeByte = [&](uint64_t n64, uint8_t value) {
        const uint64_t host = n64 ^ 3;
        // Bytes past the end of RDRAM are skipped without error.
        if (host < rdram.size) rdram.base[host] = value;
    };
    for (; i < count && ((uint64_t(address) + i) & 3) != 0; i++) writeByte(uint64_t(address) + i, in[i]);
    for (; i + 4 <= count; i += 4) {
        const uint64_t host = uint64_t(address) + i;
        if (host + 4 > rdram.size) {
            for (uint32_t k = 0; k < 4; k++) writeByte(host + k, in[i + k]);
            continue;
        }
        uint32_t word;
        std::memcpy(&word, in + i, 4);
        word = swapWord(word);
        std::memcpy(rdram.base + host, &word, 4);
    }
    for (; i < count; i++) writeByte(uint64_t(address) + i, in[i]);
}

} // namespace Vesk
