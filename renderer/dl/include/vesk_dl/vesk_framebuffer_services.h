#pragma once
// What the front end relies on of the framebuffer layer: the part of an
// emulated framebuffer that the frame state reads and updates when it submits
// a framebuffer pair and when a TMEM load samples a framebuffer, and the
// framebuffer manager's services as an interface. The framebuffer layer's
// framebuffer extends the record with its GPU storage and its manager
// implements the interface; the front end's tests use recording fakes.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hlsl/vector.h"

#include "vesk_dl/vesk_framebuffer_pair.h"

namespace Vesk {

class FramebufferStorage;
class FramebufferChangePool;
class RenderWorker;

// RDRAM with its usable size; every read of guest data checks its range here,
// as addresses come from game and mod lists.
struct RDRAMView {
    uint8_t* base = nullptr;
    uint64_t size = 0;
    bool contains(uint64_t address, uint64_t bytes) const { return address <= size && bytes <= size - address; }
};

// One N64 color or depth image in RDRAM, identified by its start address.
struct FramebufferRecord {
    uint32_t addressStart = 0;
    // One past the last byte: addressStart + height x imageRowBytes(width).
    uint32_t addressEnd = 0;
    // Pixel size code: 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit.
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // N64 format of the last color write; 5 marks a depth image.
    uint8_t fmt = 0;
    uint64_t lastWriteTimestamp = 0;
    // Bytes the CPU changed since the GPU last drew over them.
    uint32_t modifiedBytes = 0;
    // The largest byte count a submitted pair has drawn.
    uint32_t ramBytes = 0;
    std::array<uint32_t, 4> ditherPatterns = {};
    // XXH3-64 of the framebuffer's first ramBytes of RDRAM as last stored.
    uint64_t ramHash = 0;
    // FramebufferTile::hash() of an area loaded as a texture -> tile-copy id,
    // valid while both timestamps below still match the current ones.
    std::unordered_map<uint64_t, uint64_t> tileCopyIds;
    uint64_t tileCopyUsedTimestamp = 0;
    uint64_t tileCopyWriteTimestamp = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool rdramChanged = false;
    bool usedAsDepth = false;

    virtual ~FramebufferRecord() = default;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) >> 1; }
    bool changed() const { return widthChanged || sizChanged || rdramChanged; }
    void clearChanged() { widthChanged = sizChanged = rdramChanged = false; }
    void addDitherPatterns(const std::array<uint32_t, 4>& counts) {
        for (size_t i = 0; i < counts.size(); i++) ditherPatterns[i] += counts[i];
    }
};

// Opaque position of a TMEM region in the framebuffer manager's list.
using TMEMRegionPosition = uint64_t;

// Whether the TMEM words a tile samples came from a framebuffer. A width of 0
// means no framebuffer region.
struct TMEMRegionCheck {
    uint64_t tileCopyId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool syncRequired = false;
};

class FramebufferManagerServices {
public:
    virtual ~FramebufferManagerServices() = default;

    // Among the framebuffers overlapping [addressStart, addressEnd), the one
    // written most recently; null when none.
    virtual FramebufferRecord* findMostRecentContaining(uint32_t addressStart, uint32_t addressEnd) = 0;
    // Finds or creates the framebuffer at the address with that size.
    virtual FramebufferRecord* get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) = 0;
    // Forgets the recorded TMEM regions that words [tmemStart AND mask, +
    // tmemWords) overwrite, wrapping at mask + 1 words.
    virtual void discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) = 0;
    // Records that these TMEM words were loaded from the framebuffer; when `out`
    // is given it is emptied and receives the positions of the new regions.
    virtual void insertRegionsTMEM(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemWords,
                                   uint32_t tmemMask, bool rgba32, bool overlaps,
                                   std::vector<TMEMRegionPosition>* out) = 0;
    // Attaches a tile copy to a region inserted earlier.
    virtual void setRegionTileCopy(TMEMRegionPosition position, const FramebufferTile& tile, uint64_t tileCopyId) = 0;
    // Describes the area of fb the address range covers as a tile; false when
    // it cannot be described as one rectangle starting on a pixel.
    virtual bool makeFramebufferTile(FramebufferRecord* fb, uint32_t addressStart, uint32_t addressEnd,
                                     uint32_t lineWidth, uint32_t rows, FramebufferTile& tile, bool rgba32) = 0;
    virtual uint64_t findTileCopyId(uint32_t width, uint32_t height) = 0;
    virtual FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) = 0;
    // The current use epoch of tile copies.
    virtual uint64_t getUsedTimestamp() const = 0;
    virtual uint64_t nextWriteTimestamp() = 0;
    // Marks framebuffers overlapping the written range as changed.
    virtual void changeRAM(FramebufferRecord* fb, uint32_t begin, uint32_t end) = 0;
    virtual void synchronizeRegionsTMEM() = 0;
    virtual TMEMRegionCheck checkRegionsTMEM(uint32_t start, uint32_t end, uint32_t lineWidth, uint8_t siz,
                                             uint8_t fmt, uint16_t uls, bool tlut, uint8_t palette) = 0;

    // The framebuffer at an address, or null.
    virtual FramebufferRecord* find(uint32_t address) = 0;
    // The RDRAM operations read only bytes inside `rdram`: framebuffer
    // addresses come from game and mod lists.
    // Snapshots the framebuffers' RDRAM bytes into the workload's storage.
    virtual void storeRAM(FramebufferStorage& storage, const RDRAMView& rdram, uint32_t pairIndex) = 0;
    // Lists the framebuffers whose RDRAM bytes no longer match their stored
    // hash; `changed` is emptied first.
    virtual void checkRAM(const RDRAMView& rdram, std::vector<FramebufferRecord*>& changed, bool updateHashes) = 0;
    // Uploads the bytes the CPU wrote into these framebuffers as changes and
    // appends the operations that apply them (a write of changes first).
    // With `discard`, a framebuffer the CPU rewrote by a quarter or more is
    // listed for discard.
    virtual void uploadRAM(RenderWorker* worker, FramebufferRecord* const* framebuffers, uint32_t count,
                           FramebufferChangePool& pool, const RDRAMView& rdram, bool discard,
                           std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards) = 0;
    // Drops the GPU copies of the listed framebuffers.
    virtual void performDiscards(const std::vector<uint32_t>& discards) = 0;
    // Sets up, records and executes the operations on the worker.
    virtual void performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                   const std::vector<FramebufferOperation>& operations, uint64_t submissionId) = 0;
    // Tile copies no longer in use, and the RDRAM tracking, after a hand-over.
    virtual void clearUsedTileCopies() = 0;
    virtual void resetTracking() = 0;
    // Stores the RDRAM hash of every framebuffer written back by the GPU.
    virtual void hashTracking(const RDRAMView& rdram) = 0;
    // The operation that converts a tile copy into another pixel size and
    // format ("ReinterpretTile").
    virtual FramebufferOperation makeTileReinterpretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt,
                                                          uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                                                          bool ulScaleS, bool ulScaleT, hlsl::uint2 texelShift,
                                                          hlsl::uint2 texelMask, uint64_t tlutHash,
                                                          uint32_t tlutFormat) = 0;
    // Reinterpretations made so far: key -> destination tile-copy id.
    virtual std::unordered_map<uint64_t, uint64_t>& reinterpretationMap() = 0;
};

} // namespace Vesk
