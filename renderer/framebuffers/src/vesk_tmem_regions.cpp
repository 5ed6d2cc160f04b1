// Which TMEM words hold data loaded from a framebuffer area, and which tile
// copy stands for it. TMEM has 512 words of 64 bits; the upper 256 hold
// palettes or the second half of 32-bit texels.

#include <algorithm>

#include "vesk_framebuffers/vesk_framebuffer_manager.h"

namespace Vesk {

namespace {

// The distance in words from a lower-half region to its twin in the upper half.
constexpr uint32_t UpperHalf = 256;

// Half-open ranges: [0, 4) and [4, 8) do not overlap.
bool overlapping(uint32_t aStart, uint32_t aEnd, uint32_t bStart, uint32_t bEnd) {
    return aStart < bEnd && bStart < aEnd;
}

} // namespace

// Records the TMEM words a framebuffer load fills; only the start is masked. With upperHalfCopy, a
// second region 256 words higher gets the same address. Each region receives a new position,
// returned in inserted so setRegionTileCopy can attach the tile later.
void FramebufferManager::insertRegionsTMEM(uint32_t address, uint32_t tmemAddress, uint32_t tmemSize, uint32_t tmemMask,
                                           bool upperHalfCopy, bool pending,
                                           std::vector<TMEMRegionPosition>* inserted) {
    if (inserted != nullptr) inserted->clear();
    if (tmemSize == 0) return;
    const uint32_t start = tmemAddress & tmemMask;
    for (uint32_t copy = 0; copy < (upperHalfCopy ? 2u : 1u); copy++) {
        RegionTMEM region;
        region.tmemStart = start + copy * UpperHalf;
        region.tmemEnd = region.tmemStart + tmemSize;
        region.tile.address = address;
        region.pending = pending;
        region.position = nextRegionPosition++;
        regionsTMEM.push_back(region);
        if (inserted != nullptr) inserted->push_back(region.position);
    }
}

// A linear search by position; an unknown position changes nothing.
void FramebufferManager::setRegionTileCopy(TMEMRegionPosition position, const FramebufferTile& tile,
                                           uint64_t tileCopyId) {
    for (RegionTMEM& region : regionsTMEM) {
        if (region.position == position) {
            region.tile = tile;
            region.tileCopyId = tileCopyId;
            return;
        }
    }
}

// Splits a range that wraps past the mask. With mask 511, start 500 and size 20 discard 500 to 512
// and 0 to 8. A size of 512 or more discards 0 to 512.
void FramebufferManager::discardRegionsTMEM(uint32_t tmemAddress, uint32_t tmemSize, uint32_t tmemMask) {
    const uint64_t wrap = uint64_t(tmemMask) + 1;
    const uint32_t start = tmemAddress & tmemMask;
    const uint64_t end = uint64_t(start) + tmemSize;
    if (tmemSize >= wrap) {
        discardRegionsRange(0, uint32_t(wrap));
    } else if (end > wrap) {
        discardRegionsRange(start, uint32_t(wrap));
        discardRegionsRange(0, uint32_t(end - wrap));
    } else {
        discardRegionsRange(start, uint32_t(end));
    }
}

// Removes [start, end) from each region: a fully covered region is erased, one cut at an end
// shrinks, and one cut in the middle splits in two.
void FramebufferManager::discardRegionsRange(uint32_t start, uint32_t end) {
    for (auto it = regionsTMEM.begin(); it != regionsTMEM.end();) {
        RegionTMEM& region = *it;
        if (!overlapping(region.tmemStart, region.tmemEnd, start, end)) {
            ++it;
            continue;
        }
        const bool headCovered = start <= region.tmemStart;
        const bool tailCovered = end >= region.tmemEnd;
        if (headCovered && tailCovered) {
            it = regionsTMEM.erase(it);
            continue;
        }
        // A partly overwritten region no longer holds the framebuffer area.
        region.tile = FramebufferTile();
        if (headCovered) {
            region.tmemStart = end;
        } else if (tailCovered) {
            region.tmemEnd = start;
        } else {
            // The appended rest starts at end, so when the loop reaches it, it does not overlap
            // and is kept.
            RegionTMEM rest = region;
            rest.tmemStart = end;
            rest.position = nextRegionPosition++;
            region.tmemEnd = start;
            regionsTMEM.push_back(rest);
        }
        if (region.tmemStart >= region.tmemEnd) {
            it = regionsTMEM.erase(it);
        } else {
            ++it;
        }
    }
}

void FramebufferManager::synchronizeRegionsTMEM() {
    for (RegionTMEM& region : regionsTMEM) region.pending = false;
}

// Reports the first region with a valid tile that covers all of [tmemStart, tmemEnd), giving its
// copy, size and format and whether a reinterpretation is needed. A covering region that fails to
// match ends the search with no copy. syncRequired counts only pending overlaps seen before the
// loop stops, plus the upper-half check when none were seen.
TMEMRegionCheck FramebufferManager::checkRegionsTMEM(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth,
                                                     uint8_t siz, uint8_t fmt, uint16_t, bool checkUpperHalf,
                                                     uint8_t palette) {
    const bool rgba32 = siz == 3 && fmt == 0;
    bool pendingOverlap = false;
    for (const RegionTMEM& region : regionsTMEM) {
        if (region.pending && overlapping(region.tmemStart, region.tmemEnd, tmemStart, tmemEnd)) {
            pendingOverlap = true;
        }
        if (!region.tile.valid() || region.tmemStart > tmemStart || region.tmemEnd < tmemEnd) continue;

        const FramebufferTile& tile = region.tile;
        bool reinterpret;
        if (siz == 2 && tile.siz == 2) {
            // Between tiles at siz 2, formats 0 and 5 count as the same data.
            const bool colorOrDepth = (fmt == 0 || fmt == 5) && (tile.fmt == 0 || tile.fmt == 5);
            reinterpret = !colorOrDepth && fmt != tile.fmt;
        } else {
            reinterpret = tile.siz == 1 || fmt != tile.fmt;
        }
        uint32_t width = tile.right - tile.left;
        const uint32_t height = tile.bottom - tile.top;
        // A texture read with another pixel size spans the same bytes per row.
        bool matched = true;
        if (lineWidth != tile.lineWidth || siz != tile.siz) {
            // Example: a tile 160 wide at siz 2, read 320 wide at siz 1, gives shift 1. Since 160
            // << 1 equals 320 it matches, and the width doubles.
            if (tile.lineWidth < lineWidth && tile.siz > siz) {
                const uint32_t shift = tile.siz - siz;
                matched = (uint64_t(tile.lineWidth) << shift) == lineWidth;
                width <<= shift;
            } else if (tile.lineWidth > lineWidth && tile.siz < siz) {
                const uint32_t shift = siz - tile.siz;
                matched = (uint64_t(lineWidth) << shift) == tile.lineWidth;
                width >>= shift;
            } else {
                matched = false;
            }
            reinterpret = true;
        }
        // Data at siz 3 fmt 0 also needs the copy's twin region exactly 256 words higher.
        if (matched && rgba32) {
            matched = std::any_of(regionsTMEM.begin(), regionsTMEM.end(), [&](const RegionTMEM& twin) {
                return &twin != &region && twin.tileCopyId == region.tileCopyId &&
                       twin.tmemStart == region.tmemStart + UpperHalf && twin.tmemEnd == region.tmemEnd + UpperHalf;
            });
        }
        if (!matched) break;
        TMEMRegionCheck result;
        result.tileCopyId = region.tileCopyId;
        result.width = width;
        result.height = height;
        result.siz = tile.siz;
        result.fmt = tile.fmt;
        result.reinterpret = reinterpret;
        result.syncRequired = pendingOverlap;
        return result;
    }

    TMEMRegionCheck result;
    result.syncRequired = pendingOverlap;
    if (checkUpperHalf && !pendingOverlap) {
        uint32_t upperStart = UpperHalf;
        uint32_t upperEnd = 2 * UpperHalf;
        if (rgba32) {
            upperStart = tmemStart + UpperHalf;
            upperEnd = tmemEnd + UpperHalf;
        } else if (siz == 0) {
            // At siz 0 only the palette's 16 words count, so palette 3 checks 304 to 320.
            upperStart = UpperHalf + 16u * palette;
            upperEnd = upperStart + 16;
        }
        result.syncRequired = std::any_of(regionsTMEM.begin(), regionsTMEM.end(), [&](const RegionTMEM& region) {
            return region.pending && overlapping(region.tmemStart, region.tmemEnd, upperStart, upperEnd);
        });
    }
    return result;
}

} // namespace Vesk
