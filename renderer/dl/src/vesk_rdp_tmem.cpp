/*
 * Emulates the RDP's three texture-memory loads (tile, block and TLUT) and two queries that run
 * before a tile load. recordLoad warns about size mismatches in developer mode. It then runs the
 * matching operation with check set, which only updates image and framebuffer overlap tracking and
 * discards stale TMEM regions, and appends a LoadOperation to the workload. With check cleared,
 * the same operations copy RDRAM into the tmem byte array through a TMEMCursor. They share its
 * destination offset, wrap mask, per-word step and row-parity swap (s) with storeTMEMWord. The
 * public load methods store their bounds on the tile descriptor before rejecting inverted ranges.
 */
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>

#include "vesk_dl/vesk_rdp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

// 32-bit RGBA tiles keep red and green in the lower 2 KB of TMEM and blue and
// alpha in the upper 2 KB, so they address half as many words.
bool isRGBA32(const LoadTile& tile) { return tile.fmt == 0 && tile.siz == 3; }

// A mask over 8-byte TMEM word indices: 512 words fill 4 KB, and 256 words fill one 2 KB half.
uint32_t tmemMask(const LoadTile& tile) { return isRGBA32(tile) ? 255u : 511u; }

// Bytes per texture row, since width << siz counts half-bytes. For width 320 at siz 2 (16-bit),
// 320 << 2 = 1280, halved to 640.
uint32_t rowBytesOf(const LoadTexture& texture) { return (uint32_t(texture.width) << texture.siz) >> 1; }

// The RDRAM address of texel (s, t) of the texture image; coordinates in 10.2.
uint32_t tileAddress(const LoadTexture& texture, uint16_t uls, uint16_t ult) {
    // The >> 2 drops the two fraction bits. With width 320 and siz 2, texel (10, 2), passed as uls
    // 40 and ult 8, lies (10 << 2) >> 1 = 20 bytes into row 2, so 20 + 2 * 640 = 1300 bytes past
    // the image start.
    return texture.address + ((uint32_t(uls >> 2) << texture.siz) >> 1) + rowBytesOf(texture) * (ult >> 2);
}

// Where in TMEM a load starts writing: the tile's word address in bytes, and
// how a destination offset advances within the half (32-bit RGBA) or the
// whole of TMEM.
struct TMEMCursor {
    // Byte offset in TMEM of the next row start, 8-byte aligned and kept within the half or the
    // whole of TMEM.
    uint32_t dst;
    // XOR applied to every TMEM byte offset; 4 swaps the two 32-bit halves of a word, and the
    // loads toggle it on each row.
    uint32_t s = 0;
    // Mask that wraps offsets: 2 KB for 32-bit RGBA, 4 KB otherwise.
    uint32_t wrap;
    // TMEM bytes that one 8-byte source word takes: 32-bit RGBA puts 4 bytes in each half.
    uint32_t step;

    // tile.tmem counts words, so it is scaled to bytes. A 32-bit RGBA tile at word 0x100 starts at
    // byte 0x800 & 0x7F8 = 0, the start of the lower half.
    explicit TMEMCursor(const LoadTile& tile)
        : dst((uint32_t(tile.tmem) * 8) & (isRGBA32(tile) ? 0x7F8u : 0xFF8u)), wrap(isRGBA32(tile) ? 0x7FFu : 0xFFFu),
          step(isRGBA32(tile) ? 4u : 8u) {}

    uint32_t advanced(uint32_t offset, uint32_t bytes) const { return (offset + bytes) & wrap; }

    // Rows that a later row of the same load overwrites in TMEM are skipped:
    // only the last `fit` rows matter. Returns the rows to copy.
    uint32_t skipOverwrittenRows(const LoadTile& tile, uint32_t rows, uint32_t rowTMEMBytes, uint32_t lineBytes,
                                 uint32_t rowBytes, uint32_t& address) {
        // With no line stride every row lands in the same place, and with rows wider than the
        // stride rows overlap only partly, so no row can be skipped.
        if (lineBytes == 0 || rowTMEMBytes > lineBytes) {
            return rows;
        }
        const uint32_t fit = (lineBytes + wrap) / lineBytes;
        if (rows <= fit) {
            return rows;
        }
        const uint32_t skip = rows - fit;
        // Recomputed from the tile start, so the first copied row sits where the same row lands in
        // a full copy. Continuing the example, 20 rows skip 12 and start 12 * 512 = 6144 bytes on,
        // which wraps to tile start + 2048.
        dst = (uint32_t(tile.tmem) * 8 + skip * lineBytes) & (wrap & ~7u);
        // Each row toggles s, so an odd count of skipped rows leaves the swap set for the first
        // copied row.
        s = (skip & 1) ? 4u : 0u;
        address += skip * rowBytes;
        return fit;
    }
};

} // namespace

// Shared path of the three public loads. index is the position the new LoadOperation takes in the
// workload, and the warnings carry it too.
void RDP::recordLoad(LoadOperation::Type type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs,
                     uint16_t lrt) {
    Workload& work = state->workload();
    DrawData& data = work.drawData();
    // Only three bits select one of the eight tile descriptors.
    const LoadTile& t = tiles[tile & 7];
    const uint32_t index = uint32_t(data.loadOperations.size());
    if (state->configuration().developerMode()) {
        std::vector<CommandWarning> warnings;
        if (type == LoadOperation::Type::TLUT) {
            if (texture.siz != 2) {
                warnings.push_back(CommandWarning::format(
                    "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs "
                    "that don't use 16-bit formats might not work correctly.",
                    index, uint32_t(texture.siz)));
            }
            if (t.siz != 0) {
                warnings.push_back(CommandWarning::format(
                    "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                    "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                    index, uint32_t(tile & 7), uint32_t(t.siz)));
            }
        } else if (t.siz != texture.siz) {
            warnings.push_back(CommandWarning::format(
                "Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u with siz %u. "
                "Pixel size mismatch might not work correctly.",
                index, type == LoadOperation::Type::Tile ? "loadTile" : "loadBlock", uint32_t(texture.siz),
                uint32_t(tile & 7), uint32_t(t.siz)));
        }
        // Each warning is tagged with this load's index before it is added.
        for (CommandWarning& warning : warnings) {
            warning.kind = 0;
            warning.index = index;
            work.addCommandWarning(warning);
        }
    }

    // In check mode each operation returns before copying any texel, so only the overlap checks
    // and TMEM region tracking happen here.
    switch (type) {
    case LoadOperation::Type::Tile: loadTileOperation(t, texture, true); break;
    case LoadOperation::Type::Block: loadBlockOperation(t, texture, true); break;
    case LoadOperation::Type::TLUT: loadTLUTOperation(t, texture, true); break;
    }

    LoadOperation operation;
    operation.type = type;
    operation.tile = t;
    operation.texture = texture;
    operation.tileIndex = tile & 7;
    operation.uls = uls;
    operation.ult = ult;
    operation.lrs = lrs;
    // For block loads lrt carries dxt, as it does on the descriptor.
    operation.lrt = lrt;
    // The checks may have submitted the pair; the workload stays the same.
    data.loadOperations.push_back(operation);
    mark(DrawAttribute::Texture);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = tiles[tile & 7];
    // The descriptor takes the bounds even when the load is rejected below.
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    // Inverted bounds on either axis describe no texels (the replay would copy
    // billions of rows).
    if (uls > lrs || ult > lrt) {
        return;
    }
    recordLoad(LoadOperation::Type::Tile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    LoadTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = dxt;
    // Block coordinates are whole texels with no 10.2 fraction, so lrs is compared as it stands.
    if (lrs < uls || lrs >= 2048) {
        return;
    }
    recordLoad(LoadOperation::Type::Block, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    if (uls > lrs || ult > lrt) {
        return;
    }
    recordLoad(LoadOperation::Type::TLUT, tile, uls, ult, lrs, lrt);
}

void RDP::loadTileOperation(const LoadTile& tile, const LoadTexture& tex, bool check) {
    // The operation takes the descriptor as a parameter, so it repeats the bound check of
    // loadTile.
    if (tile.uls > tile.lrs || tile.ult > tile.lrt) {
        return;
    }
    const bool rgba32 = isRGBA32(tile);
    const uint32_t rowBytes = rowBytesOf(tex);
    uint32_t address = tileAddress(tex, tile.uls, tile.ult);
    // Rows count inclusively on whole texels: ult 0 and lrt 124 (31.0) give 32 rows.
    uint32_t rows = uint32_t(tile.lrt >> 2) - uint32_t(tile.ult >> 2) + 1;
    // A TMEM word holds 16 >> siz texels, so the texel span shifts by 4 - siz: 16-bit texels 0 to
    // 63 give (63 >> 2) + 1 = 16 words.
    const uint32_t words = ((uint32_t(tile.lrs >> 2) - uint32_t(tile.uls >> 2)) >> (4 - tile.siz)) + 1;
    if (check) {
        // One past the last RDRAM byte read: the last row's start plus its words.
        const uint32_t end = address + (rows - 1) * rowBytes + words * 8;
        checkImageOverlap(address, end);
        const uint32_t tmemWords = ((words * (rgba32 ? 4 : 8)) + uint32_t(tile.line) * 8 * (rows - 1)) / 8;
        state->framebufferManager().discardRegionsTMEM(tile.tmem, tmemWords, tmemMask(tile));
        // The row stride passed is line in texels: each TMEM word holds 16 >> siz texels, doubled
        // for 32-bit RGBA, whose texels are split over the halves.
        checkFramebufferOverlap(tile.tmem, tmemWords, tmemMask(tile), address, end,
                                uint32_t(tile.line) << (4 - tile.siz + (rgba32 ? 1 : 0)), rows, rgba32, true);
        return;
    }

    TMEMCursor cursor(tile);
    const uint32_t lineBytes = uint32_t(tile.line) * 8;
    // Only the rows whose bytes survive the load are copied; the cursor and address move past the
    // others.
    rows = cursor.skipOverwrittenRows(tile, rows, words * cursor.step, lineBytes, rowBytes, address);
    uint32_t rowStart = cursor.dst;
    for (uint32_t row = 0; row < rows; row++) {
        uint32_t dst = rowStart;
        for (uint32_t word = 0; word < words; word++) {
            storeTMEMWord(address + word * 8, dst, cursor.s, rgba32);
            dst = cursor.advanced(dst, cursor.step);
        }
        // Rows step by the line stride, not the row's width, so the bytes between rows stay as
        // they were.
        rowStart = cursor.advanced(rowStart, lineBytes);
        // Odd rows are stored with their 32-bit halves swapped.
        cursor.s ^= 4;
        address += rowBytes;
    }
}

void RDP::loadBlockOperation(const LoadTile& tile, const LoadTexture& tex, bool check) {
    if (tile.lrs < tile.uls) {
        return;
    }
    const bool rgba32 = isRGBA32(tile);
    // Block coordinates are whole texels, and ult names a whole row of the image.
    uint32_t address = tex.address + ((uint32_t(tile.uls) << tex.siz) >> 1) + rowBytesOf(tex) * tile.ult;
    // The same word count as in loadTileOperation; a block load reads one contiguous run.
    const uint32_t words = (uint32_t(tile.lrs - tile.uls) >> (4 - tile.siz)) + 1;
    if (check) {
        const uint32_t end = address + words * 8;
        checkImageOverlap(address, end);
        // A 32-bit RGBA word fills half a TMEM word in each half, so each half takes words / 2.
        const uint32_t tmemWords = rgba32 ? words / 2 : words;
        state->framebufferManager().discardRegionsTMEM(tile.tmem, tmemWords, tmemMask(tile));
        // A stride and row count of 0 describe a single contiguous run.
        checkFramebufferOverlap(tile.tmem, tmemWords, tmemMask(tile), address, end, 0, 0, rgba32, true);
        return;
    }

    // dxt (1.11, kept in lrt) counts towards the next line; every whole line
    // moves to the next TMEM line and trades the word halves.
    TMEMCursor cursor(tile);
    uint32_t dst = cursor.dst;
    uint32_t counter = 0;
    for (uint32_t word = 0; word < words; word++) {
        storeTMEMWord(address, dst, cursor.s, rgba32);
        // Example: dxt 512 reaches 2048 on every fourth word, so each group of four words starts a
        // new TMEM line. A dxt of 2048 or more can move several lines at once.
        counter += tile.lrt;
        while (counter >= 2048) {
            // dst is not masked here; the advanced call below wraps it.
            dst += uint32_t(tile.line) * 8;
            cursor.s ^= 4;
            counter -= 2048;
        }
        dst = cursor.advanced(dst, cursor.step);
        address += 8;
    }
}

void RDP::loadTLUTOperation(const LoadTile& tile, const LoadTexture& tex, bool check) {
    if (tile.uls > tile.lrs || tile.ult > tile.lrt) {
        return;
    }
    const bool rgba32 = isRGBA32(tile);
    const uint32_t rowBytes = rowBytesOf(tex);
    uint32_t address = tileAddress(tex, tile.uls, tile.ult);
    // Entries count inclusively on whole coordinates, like tile rows.
    const uint32_t entries = uint32_t(tile.lrs >> 2) - uint32_t(tile.uls >> 2) + 1;
    uint32_t rows = uint32_t(tile.lrt >> 2) - uint32_t(tile.ult >> 2) + 1;
    const uint32_t lineBytes = uint32_t(tile.line) * 32;
    if (check) {
        // The range counts 8 bytes per entry, as the hardware's TLUT walk does.
        const uint32_t end = address + (rows - 1) * rowBytes + entries * 8;
        checkImageOverlap(address, end);
        const uint32_t tmemWords = ((entries * (rgba32 ? 1 : 2)) + lineBytes * (rows - 1)) / 8;
        FramebufferManagerServices& manager = state->framebufferManager();
        manager.discardRegionsTMEM(tile.tmem, tmemWords, tmemMask(tile));
        // Without GPU copies, only the discard above applies.
        if (!state->configuration().copyWithGPU()) {
            return;
        }
        // When a recorded framebuffer contains the source range, the TMEM region is tagged with
        // it.
        if (FramebufferRecord* fb = manager.findMostRecentContaining(address, end); fb != nullptr) {
            // Computed in 64 bits so that a large image cannot wrap the end address.
            const uint64_t fbEnd = uint64_t(fb->addressStart) + uint64_t(fb->height) * fb->imageRowBytes(fb->width);
            const bool overlaps = fb->addressStart < end && fbEnd > address;
            // The region is capped at 512 words, the whole of TMEM.
            manager.insertRegionsTMEM(fb->addressStart, tile.tmem, std::min(tmemWords, 512u), tmemMask(tile), rgba32,
                                      overlaps, nullptr);
        }
        return;
    }

    // Each 16-bit entry is written four times across the TMEM word (twice in
    // each half for 32-bit RGBA).
    TMEMCursor cursor(tile);
    rows = cursor.skipOverwrittenRows(tile, rows, entries * cursor.step, lineBytes, rowBytes, address);
    const State::RDRAM rdram = state->rdramView();
    uint32_t rowStart = cursor.dst;
    for (uint32_t row = 0; row < rows; row++) {
        uint32_t dst = rowStart;
        for (uint32_t entry = 0; entry < entries; entry++) {
            const uint32_t source = address + entry * 2;
            // Entries outside RDRAM leave TMEM as it was but still advance the destination.
            if (rdram.contains(source, 2)) {
                const uint8_t e0 = guest::byteAt(rdram.base, source);
                const uint8_t e1 = guest::byteAt(rdram.base, source + 1);
                for (uint32_t k = 0; k < 4; k++) {
                    // Without 32-bit RGBA the copies go to dst, dst + 2, dst + 4 and dst + 6; with
                    // it they go to dst, dst + 2, dst + 0x800 and dst + 0x802.
                    const uint32_t offset = rgba32 ? dst + 0x800 * (k >> 1) + 2 * (k & 1) : dst + 2 * k;
                    tmem[offset ^ cursor.s] = e0;
                    tmem[(offset + 1) ^ cursor.s] = e1;
                }
            }
            dst = cursor.advanced(dst, cursor.step);
        }
        rowStart = cursor.advanced(rowStart, lineBytes);
        cursor.s ^= 4;
        address += rowBytes;
    }
}

// Copies one 8-byte source word to TMEM offset dst, XORing each byte offset with s.
void RDP::storeTMEMWord(uint32_t address, uint32_t dst, uint32_t s, bool rgba32) {
    const State::RDRAM rdram = state->rdramView();
    // Words outside RDRAM leave TMEM as it was.
    if (!rdram.contains(address, 8)) {
        return;
    }
    uint8_t b[8];
    for (uint32_t k = 0; k < 8; k++) b[k] = guest::byteAt(rdram.base, address + k);
    if (rgba32) {
        // For 32-bit RGBA, bytes 0, 1, 4 and 5 go to the lower half and bytes 2, 3, 6 and 7 to the
        // upper half 0x800 bytes on, so each half gets 4 bytes per source word.
        const uint8_t low[4] = {b[0], b[1], b[4], b[5]};
        const uint8_t high[4] = {b[2], b[3], b[6], b[7]};
        for (uint32_t k = 0; k < 4; k++) {
            tmem[(dst + k) ^ s] = low[k];
            tmem[(dst + 0x800 + k) ^ s] = high[k];
        }
        return;
    }
    for (uint32_t k = 0; k < 8; k++) tmem[(dst + k) ^ s] = b[k];
}

// Reports whether the tile load's source range can be served from a recorded framebuffer. It is
// false when the bounds are inverted, GPU copies are off or no framebuffer contains the range.
bool RDP::loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (uls > lrs || ult > lrt || !state->configuration().copyWithGPU()) {
        return false;
    }
    const LoadTile& t = tiles[tile & 7];
    const bool rgba32 = isRGBA32(t);
    const uint32_t address = tileAddress(texture, uls, ult);
    // One less than the row count; rows + 1 goes to makeFramebufferTile.
    const uint32_t rows = uint32_t(lrt >> 2) - uint32_t(ult >> 2);
    // end matches loadTileOperation's: the last row's start plus its words, one past the last
    // byte.
    const uint32_t end = address + rowBytesOf(texture) * rows +
                         (((uint32_t(lrs >> 2) - uint32_t(uls >> 2)) >> (4 - t.siz)) * 8) + 8;
    checkImageOverlap(address, end);
    FramebufferManagerServices& manager = state->framebufferManager();
    FramebufferRecord* fb = manager.findMostRecentContaining(address, end);
    if (fb == nullptr) {
        return false;
    }
    FramebufferTile framebufferTile;
    // (rgba32 ? 5 : 4) - siz gives the same texel stride as loadTileOperation's check.
    return manager.makeFramebufferTile(fb, address, end, uint32_t(t.line) << ((rgba32 ? 5 : 4) - t.siz), rows + 1,
                                       framebufferTile, rgba32);
}

// Hashes the RDRAM bytes a tile load would read, together with the given parameters, into hash,
// and reports whether the texture cache holds a replacement for it. It returns false with hash
// untouched when the bounds are inverted or the range leaves RDRAM.
bool RDP::loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                   uint8_t fmt, uint16_t load, uint16_t palette, uint64_t& hash) {
    if (uls > lrs || ult > lrt) {
        return false;
    }
    const LoadTile& t = tiles[tile & 7];
    const uint32_t rowBytes = rowBytesOf(texture);
    const uint32_t address = tileAddress(texture, uls, ult);
    // The same span as end - address in loadTileOperation, kept in 64 bits.
    const uint64_t length = uint64_t(((uint32_t(lrs >> 2) - uint32_t(uls >> 2)) >> (4 - t.siz)) * 8) +
                            uint64_t(rowBytes) * (uint32_t(lrt >> 2) - uint32_t(ult >> 2)) + 8;
    const State::RDRAM rdram = state->rdramView();
    if (!rdram.contains(address, length)) {
        return false;
    }
    // The texels as RDRAM holds them in host memory (words in host order), then
    // the background record's own fields; texture packs are keyed by this.
    XXH3_state_t stream;
    XXH3_64bits_reset(&stream);
    XXH3_64bits_update(&stream, rdram.base + address, length);
    // The parameters are hashed as their host bytes: one byte each for siz and fmt, two each for
    // load and palette.
    XXH3_64bits_update(&stream, &siz, sizeof(siz));
    XXH3_64bits_update(&stream, &fmt, sizeof(fmt));
    XXH3_64bits_update(&stream, &load, sizeof(load));
    XXH3_64bits_update(&stream, &palette, sizeof(palette));
    hash = XXH3_64bits_digest(&stream);
    return state->textureCache().hasReplacement(hash);
}

} // namespace Vesk
