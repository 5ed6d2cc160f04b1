/*
 * Finishes the texture tiles of each draw call before rendering. checkWorkloadTiles visits every
 * valid tile. It warns about inverted clamp ranges in developer mode and drops a tile copy that is
 * smaller than the area actually sampled. For raw-TMEM tiles with oversized sample sizes, it
 * recomputes those sizes from the texture coordinates the draws reached.
 * fullSyncFramebufferPairTiles replays each call's TMEM loads into the RDP state and uploads each
 * tile's texture. For a tile copy read in another pixel size or format, it queues a
 * reinterpretation at the pair's start, or reuses one already made for an equal key.
 */
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "vesk_dl/vesk_state.h"
#include "vesk_tile_sampling.h"

namespace Vesk {

namespace {

// Each warning takes the tile's index through its %u.
const char* const HorizontalClampWarning =
    "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher value than the right "
    "coordinate. Only one column of pixels can be used.";
const char* const VerticalClampWarning =
    "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
    "coordinate. Only one row of pixels can be used.";
const char* const RawTMEMWarning =
    "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big mask or big clamp "
    "coordinates. Unable to provide a fast path for texture sampling.";

// Palettes sit in the upper half of TMEM: 16 entries (128 bytes) per palette
// for 4-bit textures, all 256 entries otherwise.
constexpr uint16_t TLUTOffset = 2048;
constexpr uint16_t TLUTBytes4Bit = 256;
constexpr uint16_t TLUTBytes = 2048;
// The whole of TMEM. Raw-TMEM uploads cover all of it from offset 0, and palette reads are clipped
// so they end at it.
constexpr uint16_t TMEMBytes = 4096;

// Texels one axis actually samples, from the widest texture coordinates the
// tile's draws reached.
int64_t sampledSize(int32_t minCoord, int32_t maxCoord, uint8_t shift, uint8_t mask, uint8_t mode, uint16_t ul,
                    uint16_t lr) {
    // With no recorded coordinates (min above max), the range stays at the full int32 span, so
    // only a clamp or a mask can bound it.
    int64_t low = INT32_MIN;
    int64_t high = INT32_MAX;
    if (minCoord <= maxCoord) {
        // Coordinates are scaled by the shift and then moved by ul, whose two low bits are a
        // fraction. Example: shift 1 (scale 0.5), min 10, max 20, ul 8 gives low 3 and high 8.
        const double scale = tiles::ShiftScaleMap[shift & 15];
        low = int64_t(std::trunc(scale * minCoord)) - ul / 4;
        high = int64_t(std::ceil(scale * maxCoord)) - ul / 4;
    }
    if (tiles::clamps(mask, mode)) {
        low = std::max<int64_t>(low, 0);
        // Clamping bounds the range to the tile's inclusive texel span. For example, ul 0 and lr
        // 28 give (28 + 3) / 4 = 7.
        high = std::min<int64_t>(high, (int64_t(lr) - int64_t(ul) + 3) / 4);
    }
    // Without a mask, the extent is just the high end.
    if (mask == 0) {
        return high;
    }
    // Wrapping covers at most 2^mask texels, and a negative low end means the whole mask span is
    // reached. Example: mask 5 with low 3 and high 20 gives 20; with low -1 it gives 32.
    return low < 0 ? (int64_t(1) << mask) : std::min<int64_t>(int64_t(1) << mask, high);
}

// Fits a size into a 16-bit sample dimension; negative sizes become 0 and sizes above 65535 become
// 65535.
uint16_t sampleDimension(int64_t size) { return uint16_t(std::clamp<int64_t>(size, 0, 0xFFFF)); }

void addTileWarning(Workload& work, const char* text, uint32_t tileIndex) {
    CommandWarning warning = CommandWarning::format(text, tileIndex);
    warning.kind = CommandWarning::TextureTile;
    warning.index = tileIndex;
    work.addCommandWarning(warning);
}

// What makes two reinterpretations of a tile copy the same.
struct ReinterpretationKey {
    // The source copy's id, as held in the tile's tmemHashOrTileCopyId.
    uint64_t tileCopyId = 0;
    // Hash of the palette bytes in TMEM, or 0 when the tile uses no palette.
    uint64_t tlutHash = 0;
    // Per-axis texel shift and mask for pixel-size reinterpretation. Only the S axis is ever
    // changed from the defaults of shift 0 and mask all ones.
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t tlut = 0;
    uint8_t dstSiz = 0;
    uint8_t dstFmt = 0;
    // 1 unless S scaling is turned off; ulScaleT always stays 1.
    uint8_t ulScaleS = 0;
    uint8_t ulScaleT = 0;
};

// Hashed as raw bytes: no padding.
static_assert(sizeof(ReinterpretationKey) == 40);

} // namespace

// Uses only recorded tile data, not TMEM. Warnings are added only in developer mode.
void State::checkWorkloadTiles(Workload& work) {
    std::vector<DrawCallTile>& callTiles = work.drawData().callTiles;
    const bool developer = configuration().developerMode();
    for (uint32_t i = 0; i < callTiles.size(); i++) {
        DrawCallTile& tile = callTiles[i];
        if (tile.valid == 0) {
            continue;
        }
        const LoadTile& lt = tile.loadTile;
        const bool clampS = tiles::clamps(lt.masks, lt.cms);
        const bool clampT = tiles::clamps(lt.maskt, lt.cmt);
        if (developer && clampS && lt.uls > lt.lrs) addTileWarning(work, HorizontalClampWarning, i);
        if (developer && clampT && lt.ult > lt.lrt) addTileWarning(work, VerticalClampWarning, i);
        // Tiles with neither a tile copy nor raw TMEM keep their sizes and flags unchanged.
        if (tile.tileCopyUsed == 0 && tile.rawTMEM == 0) {
            continue;
        }
        const int64_t width =
            sampledSize(tile.minTexcoord[0], tile.maxTexcoord[0], lt.shifts, lt.masks, lt.cms, lt.uls, lt.lrs);
        const int64_t height =
            sampledSize(tile.minTexcoord[1], tile.maxTexcoord[1], lt.shiftt, lt.maskt, lt.cmt, lt.ult, lt.lrt);
        if (tile.tileCopyUsed != 0) {
            // A copy is kept only when it covers both sampled extents, and then raw TMEM is no
            // longer needed.
            if (tile.tileCopyWidth >= width && tile.tileCopyHeight >= height) {
                tile.rawTMEM = 0;
            } else {
                // The copy does not cover what is sampled: hash TMEM instead
                // (the field held the copy's id, not a replacement hash).
                tile.tileCopyUsed = 0;
                tile.tmemHashOrTileCopyId = 0;
            }
        }
        // Only sample sizes above 4096 are recomputed. rawTMEM is then rechecked against the
        // smaller sizes, so the tile may leave the raw path.
        if (tile.rawTMEM != 0 && (tile.sampleWidth > 4096 || tile.sampleHeight > 4096)) {
            tile.sampleWidth = sampleDimension(width);
            tile.sampleHeight = sampleDimension(height);
            tile.rawTMEM = tiles::exceedsTMEM(lt, tile.tlut, tile.sampleWidth, tile.sampleHeight);
            if (developer && tile.rawTMEM != 0) addTileWarning(work, RawTMEMWarning, i);
        }
    }
}

// Both cursors are advanced in place and never rewound. Each load and tile past them is handled
// once, and any part of a call's range already behind them is skipped.
void State::fullSyncFramebufferPairTiles(Workload& work, uint32_t pairIndex, uint32_t& loadCursor,
                                         uint32_t& tileCursor) {
    DrawData& data = work.drawData();
    FramebufferPair& pair = work.framebufferPair(pairIndex);
    TextureManagerServices& textures = *external.textureManager;
    FramebufferManagerServices& manager = framebufferManager();
    const uint64_t submission = work.submissionId();
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        const Projection& projection = pair.projections[j];
        for (uint32_t c = 0; c < projection.gameCallCount; c++) {
            const DrawCall& call = projection.gameCalls[c].callDesc;

            // TMEM as the call's loads left it.
            const uint64_t loadEnd = std::min<uint64_t>(uint64_t(call.loadOperationsStart) + call.loadOperationsCount,
                                                        data.loadOperations.size());
            for (; loadCursor < loadEnd; loadCursor++) {
                const LoadOperation& op = data.loadOperations[loadCursor];
                // Each load is also remembered by its TMEM address, taken modulo 512.
                rdp->tmemLoadOperations[op.tile.tmem & 0x1FF] = op;
                switch (op.type) {
                case LoadOperation::Type::Tile: rdp->loadTileOperation(op.tile, op.texture, false); break;
                case LoadOperation::Type::Block: rdp->loadBlockOperation(op.tile, op.texture, false); break;
                case LoadOperation::Type::TLUT: rdp->loadTLUTOperation(op.tile, op.texture, false); break;
                }
            }

            // The end of the call's tile range is likewise clipped to the list size.
            const uint64_t tileEnd =
                std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount, data.callTiles.size());
            for (; tileCursor < tileEnd; tileCursor++) {
                DrawCallTile& tile = data.callTiles[tileCursor];
                if (tile.valid == 0) {
                    continue;
                }
                const LoadTile& lt = tile.loadTile;
                if (tile.tileCopyUsed == 0) {
                    if (tile.tmemHashOrTileCopyId != 0) {
                        // A replacement texture stands for it.
                        textures.uploadEmpty(submission, tile.sampleWidth, tile.sampleHeight,
                                             tile.tmemHashOrTileCopyId);
                    } else if (tile.rawTMEM != 0) {
                        // Raw-TMEM tiles upload the whole TMEM from offset 0, and the returned
                        // hash becomes the tile's id for sampling.
                        tile.tmemHashOrTileCopyId = textures.uploadTMEM(*this, lt, submission, 0, TMEMBytes,
                                                                        tile.sampleWidth, tile.sampleHeight, tile.tlut);
                    } else {
                        tile.tmemHashOrTileCopyId = textures.uploadTexture(*this, lt, submission, tile.sampleWidth,
                                                                           tile.sampleHeight, tile.tlut);
                    }
                    continue;
                }
                // A tile copy read in the size and format it was drawn with is used as is.
                if (tile.reinterpret == 0) {
                    continue;
                }

                // The copy is read with another pixel size or format than it
                // was drawn with: convert it into a copy of its own.
                ReinterpretationKey key;
                key.tileCopyId = tile.tmemHashOrTileCopyId;
                key.texelMask[0] = key.texelMask[1] = 0xFFFFFFFF;
                key.ulScaleS = key.ulScaleT = 1;
                key.tlut = tile.tlut;
                key.dstSiz = lt.siz;
                key.dstFmt = lt.fmt;
                // The rectangle step has 10 fraction bits. A whole power-of-two step of at least 2
                // qualifies; for example, dsdx 4096 gives scale 4.
                const int32_t dsdx = call.rectDsdx;
                const uint32_t scale = uint32_t(dsdx) >> 10;
                const bool wholeScale = dsdx > 0 && (dsdx & 0x3FF) == 0 && scale >= 2 && (scale & (scale - 1)) == 0;
                // This applies only when the source pixel is wider than the destination and uls is
                // a whole texel. Example: uls 20 is texel 5, and scale 4 gives shift 1 and mask
                // 0xFFFFFFFC.
                if (tile.reinterpretSize > lt.siz && wholeScale && (lt.uls & 3) == 0) {
                    const uint32_t uls = lt.uls / 4u;
                    key.texelShift[0] = uls % scale;
                    key.texelMask[0] = uint32_t(-int32_t(scale));
                    // With the configuration flag on, S scaling is turned off when 2 to the size
                    // difference is at least the whole-texel uls. For a size difference of 1, that
                    // means uls 0 to 2.
                    if (configuration().reinterpretFixULS() && (1u << (tile.reinterpretSize - lt.siz)) >= uls) {
                        key.ulScaleS = 0;
                    }
                }
                if (tile.tlut != 0) {
                    const bool fourBit = lt.siz == 0;
                    // 4-bit tiles pick their palette at 128 bytes per palette index past
                    // TLUTOffset; other tiles read from TLUTOffset itself.
                    const uint16_t offset = uint16_t(TLUTOffset + (fourBit ? lt.palette * 128u : 0u));
                    // The last 4-bit palettes end at TMEM's end.
                    const uint16_t bytes =
                        std::min<uint16_t>(fourBit ? TLUTBytes4Bit : TLUTBytes, uint16_t(TMEMBytes - offset));
                    // The upload returns a hash of the palette bytes, so keys differ whenever
                    // palette contents differ.
                    key.tlutHash = textures.uploadTMEM(*this, LoadTile{}, submission, offset, bytes, 0, 0, 0);
                }
                // Equal keys give equal hashes, so equal reinterpretations share one destination
                // through the manager's map while it holds the entry.
                const uint64_t hash = XXH3_64bits(&key, sizeof(key));
                std::unordered_map<uint64_t, uint64_t>& map = manager.reinterpretationMap();
                auto known = map.find(hash);
                if (known == map.end()) {
                    // A destination copy of the source's size is obtained, and the conversion is
                    // appended to the pair's start operations.
                    const uint64_t destination = manager.findTileCopyId(tile.tileCopyWidth, tile.tileCopyHeight);
                    pair.startFbOperations.push_back(manager.makeTileReinterpretation(
                        key.tileCopyId, tile.reinterpretSize, tile.reinterpretFormat, destination, lt.siz, lt.fmt,
                        key.ulScaleS != 0, key.ulScaleT != 0, {key.texelShift[0], key.texelShift[1]},
                        {key.texelMask[0], key.texelMask[1]}, key.tlutHash, tile.tlut));
                    known = map.emplace(hash, destination).first;
                }
                // From here on the tile samples the converted copy instead of the source.
                tile.tmemHashOrTileCopyId = known->second;
            }
        }
    }
}

} // namespace Vesk
