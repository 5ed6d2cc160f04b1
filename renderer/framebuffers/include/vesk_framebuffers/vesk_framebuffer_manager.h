#pragma once
// Every emulated framebuffer, by RDRAM start address, and what ties them to
// RDRAM and to the render targets: noticing CPU writes by hashing, uploading
// them as changes or discarding the framebuffers the CPU overwrote, tile
// copies of framebuffer areas that texture loads sample and their
// reinterpretations into other pixel formats, the TMEM words loaded from
// framebuffers, and the recording of the operations a framebuffer pair asks
// for. Two managers exist: the frame state's, used on the Gfx Thread, and the
// workload queue's, used by the workload thread and, under the shared
// resources' lock, by the present thread. Each is used by one thread at a
// time; the scratch lists of the recording are per thread.

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "hlsl/vector.h"
#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer.h"
#include "vesk_framebuffers/vesk_render_target_manager.h"

namespace Vesk {

class ShaderLibrary;

class FramebufferManager : public FramebufferManagerServices {
public:
    // A framebuffer area cut out of a render target at the render scale, or
    // the result of reinterpreting one.
    struct TileCopy {
        // One more than the largest id that existed when it was made.
        uint64_t id = 0;
        std::unique_ptr<sorvo::RenderTexture> texture;
        // The used size rounded up to 32.
        uint32_t textureWidth = 0;
        uint32_t textureHeight = 0;
        uint32_t address = 0;
        // Render-target pixels.
        uint32_t left = 0;
        uint32_t top = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        // The manager's usedTimestamp when it was last handed out or set up.
        uint64_t usedTimestamp = 0;
        bool ulScaleS = false;
        bool ulScaleT = false;
        hlsl::uint2 texelShift = {0, 0};
        hlsl::uint2 texelMask = {0xFFFFFFFF, 0xFFFFFFFF};
        // Where the pixels came from in the plain copy, for the dither.
        hlsl::uint2 ditherOffset = {0, 0};
        uint32_t ditherPattern = 0;
        float sampleScale = 1.0f;
        // The source targets were recreated by the set-up and must be read
        // from RDRAM again before copying.
        bool readColor = false;
        bool readDepth = false;
        // Created this frame: its undefined contents are discarded first.
        bool textureCreated = false;
        // The set-up found no source; recording skips it.
        bool ignore = false;
        std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
    };

    // TMEM words [tmemStart, tmemEnd) (64-bit words; the upper half starts at
    // 256) loaded from a framebuffer area, and the tile copy that holds it.
    struct RegionTMEM {
        uint32_t tmemStart = 0;
        uint32_t tmemEnd = 0;
        // All zero (invalid) when the words no longer hold the area.
        FramebufferTile tile;
        uint64_t tileCopyId = 0;
        // The load read rows the GPU drew in the current frame.
        bool pending = false;
        // What the front end names the region by.
        TMEMRegionPosition position = 0;
    };

    // A tile copy unused for this many frames goes.
    static constexpr uint64_t TileCopyUnusedFrames = 8;

    // The library draws every pass; the render target manager and the texture
    // cache are the ones the front end's calls of the interface use.
    FramebufferManager(const ShaderLibrary* library, RenderTargetManager* renderTargets,
                       TextureCacheServices* textureCache);
    ~FramebufferManager() override;

    // Lookup.
    FramebufferRecord* get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) override;
    FramebufferRecord* find(uint32_t address) override;
    Framebuffer* findFramebuffer(uint32_t address);
    Framebuffer* getFramebuffer(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    FramebufferRecord* findMostRecentContaining(uint32_t addressStart, uint32_t addressEnd) override;
    void changeRAM(FramebufferRecord* fb, uint32_t begin, uint32_t end) override;
    uint64_t nextWriteTimestamp() override { return ++writeTimestamp; }
    uint64_t getUsedTimestamp() const override { return usedTimestamp; }

    // RDRAM tracking; every read stays inside `rdram`.
    void resetTracking() override;
    void hashTracking(const RDRAMView& rdram) override;
    void storeRAM(FramebufferStorage& storage, const RDRAMView& rdram, uint32_t pairIndex) override;
    void checkRAM(const RDRAMView& rdram, std::vector<FramebufferRecord*>& changed, bool updateHashes) override;
    void uploadRAM(RenderWorker* worker, FramebufferRecord* const* framebuffers, uint32_t count,
                   FramebufferChangePool& pool, const RDRAMView& rdram, bool discard,
                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards) override;
    void performDiscards(const std::vector<uint32_t>& discards) override;

    // Operations.
    void resetOperations() { reinterpretSetCount = 0; }
    // Sizes what the operations need before anything is recorded; targets
    // whose textures were recreated are added to `resizedTargets` (none for
    // operations without tile copies).
    void setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                         hlsl::float2 resolutionScale, RenderTargetManager& targets,
                         std::set<RenderTarget*>* resizedTargets);
    // `storage` and `textureCache` are needed only by tile copies and
    // reinterpretations.
    void recordOperations(RenderWorker* worker, FramebufferChangePool& changePool, const FramebufferStorage* storage,
                          TextureCacheServices* cache, const std::vector<FramebufferOperation>& operations,
                          RenderTargetManager& targets, hlsl::float2 resolutionScale, uint32_t pairIndex,
                          uint64_t frameIndex);
    void performOperations(RenderWorker* worker, FramebufferChangePool& changePool, const FramebufferStorage* storage,
                           TextureCacheServices* cache, const std::vector<FramebufferOperation>& operations,
                           RenderTargetManager& targets, hlsl::float2 resolutionScale, uint32_t pairIndex,
                           uint64_t frameIndex, std::set<RenderTarget*>* resizedTargets);
    // The front end's form: at scale 1, with the manager's targets and cache.
    void performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                           const std::vector<FramebufferOperation>& operations, uint64_t submissionId) override;
    void writeChanges(RenderWorker* worker, FramebufferChangePool& changePool, const FramebufferOperation& op,
                      RenderTargetManager& targets);

    // vesk_tile_copies.cpp
    uint64_t findTileCopyId(uint32_t width, uint32_t height) override;
    // A new frame: the change pool and the reinterpretations start over, and
    // tile copies unused for TileCopyUnusedFrames frames go.
    void clearUsedTileCopies() override;
    void destroyAllTileCopies() { tileCopies.clear(); }
    bool makeFramebufferTile(FramebufferRecord* fb, uint32_t address, uint32_t addressEnd, uint32_t lineWidth,
                             uint32_t tileHeight, FramebufferTile& tile, bool rgba32) override;
    FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) override;
    FramebufferOperation makeTileReinterpretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                  uint8_t dstSiz, uint8_t dstFmt, bool ulScaleS, bool ulScaleT,
                                                  hlsl::uint2 texelShift, hlsl::uint2 texelMask, uint64_t tlutHash,
                                                  uint32_t tlutFormat) override;
    std::unordered_map<uint64_t, uint64_t>& reinterpretationMap() override { return reinterpretationIds; }

    // vesk_tmem_regions.cpp
    void insertRegionsTMEM(uint32_t address, uint32_t tmemAddress, uint32_t tmemSize, uint32_t tmemMask,
                           bool upperHalfCopy, bool pending, std::vector<TMEMRegionPosition>* inserted) override;
    void setRegionTileCopy(TMEMRegionPosition position, const FramebufferTile& tile, uint64_t tileCopyId) override;
    void discardRegionsTMEM(uint32_t tmemAddress, uint32_t tmemSize, uint32_t tmemMask) override;
    void synchronizeRegionsTMEM() override;
    TMEMRegionCheck checkRegionsTMEM(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                     uint16_t uls, bool checkUpperHalf, uint8_t palette) override;

    const ShaderLibrary* library;
    RenderTargetManager* renderTargets;
    TextureCacheServices* textureCache;
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::unordered_map<uint64_t, TileCopy> tileCopies;
    std::unordered_map<uint64_t, uint64_t> reinterpretationIds;
    // Bound to reinterpretations without a palette, or whose palette the
    // texture cache does not hold.
    std::unique_ptr<sorvo::RenderTexture> dummyTLUT;
    std::vector<std::unique_ptr<ReinterpretDescriptorSet>> reinterpretSets;
    uint32_t reinterpretSetCount = 0;
    std::list<RegionTMEM> regionsTMEM;
    TMEMRegionPosition nextRegionPosition = 1;
    FramebufferChangePool changePool;
    uint64_t usedTimestamp = 0;
    uint64_t writeTimestamp = 0;

private:
    struct CopyRecord;
    struct ReinterpretRecord;
    struct RecordingLists;

    void discardRegionsRange(uint32_t start, uint32_t end);
    void createTileCopySetup(RenderWorker* worker, const FramebufferOperation& op, hlsl::float2 resolutionScale,
                             RenderTargetManager& targets, std::set<RenderTarget*>* resizedTargets);
    void createTileCopyRecord(RenderWorker* worker, const FramebufferOperation& op, const FramebufferStorage* storage,
                              RenderTargetManager& targets, uint32_t pairIndex, RecordingLists& lists);
    void reinterpretTileSetup(RenderWorker* worker, const FramebufferOperation& op, bool usesHDR);
    void reinterpretTileRecord(RenderWorker* worker, const FramebufferOperation& op, TextureCacheServices* cache,
                               uint64_t frameIndex, RecordingLists& lists);
    // Creates the texture (render target and compute-writable) when the copy
    // has none or a smaller one.
    void ensureTileCopyTexture(RenderWorker* worker, TileCopy& copy, bool usesHDR);
};

} // namespace Vesk
