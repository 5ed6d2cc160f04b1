/*
 * Fakes of the service interfaces that the display-list state calls, for tests that check what it
 * asks for and in which order. Most fakes append a string to a CallLog for each call. FakeServices
 * passes a single `order` log to several of them, so calls to different services can be checked in
 * sequence. The workload and present queues are four-slot rings driven by a cursor. The
 * framebuffer manager keeps records by address and hashes RDRAM with XXH3 to report changes.
 * FakeServices owns every fake and builds the State::External that points at them.
 */
#pragma once
// Recording fakes of the application services the display-list front end
// reaches. Each records the calls it receives in order; the workload keeps its
// framebuffer pairs the way the application's workload does.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

// The framebuffer layer's storage and change pool; the front end only hands
// them on, so empty stand-ins do here.
class FramebufferStorage {};
class FramebufferChangePool {};

} // namespace Vesk

namespace Vesk::test {

// Strings in call order, for tests to compare against expected sequences.
struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
};

// Device and command list are null; only the four lifecycle calls are logged.
class FakeRenderWorker : public RenderWorker {
public:
    explicit FakeRenderWorker(CallLog& log) : log(log) {}
    sorvo::RenderDevice* device() const override { return nullptr; }
    sorvo::RenderCommandList* commandList() override { return nullptr; }
    void begin() override { log.add("worker.begin"); }
    void end() override { log.add("worker.end"); }
    void execute() override { log.add("worker.execute"); }
    void wait() override { log.add("worker.wait"); }

private:
    CallLog& log;
};

class FakeBufferUploader : public BufferUploader {
public:
    explicit FakeBufferUploader(CallLog& log) : log(log) {}
    // Only the number of uploads is logged, not their contents.
    void submit(RenderWorker*, const std::vector<Upload>& uploads) override {
        log.add("uploader.submit " + std::to_string(uploads.size()));
    }
    void commandListBeforeBarriers(sorvo::RenderCommandList*) override { log.add("uploader.before"); }
    void commandListCopyResources(sorvo::RenderCommandList*) override { log.add("uploader.copy"); }
    void commandListAfterBarriers(sorvo::RenderCommandList*) override { log.add("uploader.after"); }
    void wait() override { log.add("uploader.wait"); }

private:
    CallLog& log;
};

class FakeWorkload : public Workload {
public:
    // If the last pair is still empty it is reused; otherwise a new slot is appended, and true is
    // returned only then. The first call after begin always appends. A second call while that pair
    // is still empty overwrites it and returns false.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                            uint32_t depthAddress) override {
        bool appended = false;
        if (pairCount == 0 || !pairs[pairCount - 1].isEmpty()) {
            pairCount++;
            // Capacity doubles so that appends rarely reallocate. A reallocation still invalidates
            // references that framebufferPair handed out earlier.
            if (pairs.capacity() < pairCount) pairs.reserve(pairCount * 2);
            // The vector never shrinks; begin only resets pairCount, so old elements are reused.
            if (pairs.size() < pairCount) pairs.resize(pairCount);
            appended = true;
        }
        FramebufferPair& pair = pairs[pairCount - 1];
        // The pair is reset before it is filled, so state from an earlier workload or an
        // overwritten empty pair does not remain.
        pair.reset();
        pair.colorImage = {colorAddress, fmt, siz, width};
        pair.depthImage = {depthAddress};
        return appended;
    }
    // With no pairs this returns 0, the same as with one.
    uint32_t currentFramebufferPairIndex() const override { return pairCount > 0 ? pairCount - 1 : 0; }
    uint32_t framebufferPairCount() const override { return pairCount; }
    FramebufferPair& framebufferPair(uint32_t index) override { return pairs[index]; }
    uint32_t submittedFramebufferPairCount() const override { return submittedPairs; }
    void markFramebufferPairSubmitted() override { submittedPairs++; }
    // Post-increment: the first call after begin gets 0.
    uint32_t nextCallIndex() override { return drawCallCounter++; }
    void addVertexTestZCount(uint32_t vertices) override { vertexTestZCount += vertices; }
    void addSpriteCommand(const SpriteCommandRecord& record) override { spriteCommands.push_back(record); }
    void addCommandWarning(const CommandWarning& warning) override { warnings.push_back(warning); }
    DrawData& drawData() override { return data; }
    FramebufferStorage& framebufferStorage() override { return storage; }
    FramebufferChangePool& framebufferChangePool() override { return changePool; }
    // Clears all per-submission state and logs to the workload's own log, not to the shared order.
    void begin(uint64_t id) override {
        log.add("begin " + std::to_string(id));
        data.clear();
        pairCount = 0;
        submittedPairs = 0;
        drawCallCounter = 0;
        vertexTestZCount = 0;
        spriteCommands.clear();
        warnings.clear();
        submission = id;
    }
    uint64_t submissionId() const override { return submission; }
    void updateDrawDataRanges() override { log.add("updateDrawDataRanges"); }
    void uploadDrawData(RenderWorker*, BufferUploader*) override { log.add("uploadDrawData"); }
    void uploadTransforms(RenderWorker*, BufferUploader*) override { log.add("uploadTransforms"); }
    void updateOutputBuffers(RenderWorker*) override { log.add("updateOutputBuffers"); }
    void nextDrawDataRanges() override { log.add("nextDrawDataRanges"); }

    CallLog log;
    std::vector<FramebufferPair> pairs;
    uint32_t pairCount = 0;
    uint32_t submittedPairs = 0;
    uint32_t drawCallCounter = 0;
    uint32_t vertexTestZCount = 0;
    std::vector<SpriteCommandRecord> spriteCommands;
    std::vector<CommandWarning> warnings;
    DrawData data;
    uint64_t submission = 0;
    FramebufferStorage storage;
    FramebufferChangePool changePool;
};

// Four workloads used as a ring. The cursor wraps after 3, workloadAt reduces any slot modulo 4,
// and previousWriteCursor is the slot before the cursor (0 gives 3).
class FakeWorkloadQueue : public WorkloadQueue {
public:
    Workload& writeWorkload() override { return slots[cursor]; }
    Workload& workloadAt(uint32_t slot) override { return slots[slot % 4]; }
    uint32_t writeCursor() const override { return cursor; }
    void advanceToNextWorkload() override {
        log.add("advanceToNextWorkload");
        cursor = (cursor + 1) % 4;
    }
    uint32_t previousWriteCursor() const override { return (cursor + 3) % 4; }
    // Repeat and the waits only log; no slot or cursor changes.
    void repeatLastWorkload() override { log.add("repeatLastWorkload"); }
    void waitForWorkloadId(uint64_t id) override { log.add("waitForWorkloadId " + std::to_string(id)); }
    void waitForIdle() override { log.add("waitForIdle"); }

    CallLog log;
    FakeWorkload slots[4];
    uint32_t cursor = 0;
};

class FakePresentQueue : public PresentQueue {
public:
    Present& writePresent() override { return slots[cursor]; }
    Present& presentAt(uint32_t slot) override { return slots[slot % 4]; }
    // The mutex is private and exposed only through this accessor.
    std::mutex& mutex() override { return mutex_; }
    FramebufferChangePool& framebufferChangePool() override { return changePool; }
    bool presentFromRDRAM() const override { return fromRDRAM; }
    void advanceToNextPresent() override {
        log.add("advanceToNextPresent");
        cursor = (cursor + 1) % 4;
    }
    uint32_t previousWriteCursor() const override { return (cursor + 3) % 4; }
    void repeatLastPresent() override { log.add("repeatLastPresent"); }
    void waitForPresentId(uint64_t id) override { log.add("waitForPresentId " + std::to_string(id)); }
    void waitForIdle() override { log.add("waitForIdle"); }

    CallLog log;
    Present slots[4];
    uint32_t cursor = 0;
    bool fromRDRAM = false;
    FramebufferChangePool changePool;

private:
    std::mutex mutex_;
};

// Every setting is a public field that tests change directly. Post-blend noise is fixed off.
class FakeConfiguration : public ConfigurationServices {
public:
    bool developerMode() const override { return developer; }
    bool copyWithGPU() const override { return copyGPU; }
    bool fixRectLR() const override { return fixRect; }
    bool forceBranch() const override { return forceBranches; }
    bool fixBilerpMismatch() const override { return fixBilerp; }
    bool framebufferFastPath() const override { return fastPath; }
    bool renderToRAM() const override { return toRAM; }
    bool reinterpretFixULS() const override { return fixULS; }
    int32_t presentationMode() const override { return presentation; }
    bool scaleLOD() const override { return scaleLODs; }
    bool threePointFiltering() const override { return threePoint; }
    int32_t upscale2D() const override { return upscale; }
    bool postBlendNoise() const override { return false; }
    bool postBlendNoiseNegative() const override { return false; }

    // The application's defaults.
    bool developer = false;
    bool copyGPU = true;
    bool fixRect = true;
    bool forceBranches = false;
    bool fixBilerp = true;
    bool fastPath = true;
    bool toRAM = true;
    bool fixULS = true;
    int32_t presentation = 1;
    bool scaleLODs = false;
    bool threePoint = true;
    int32_t upscale = 1;
};

class FakeTextureCache : public TextureCacheServices {
public:
    explicit FakeTextureCache(CallLog* order = nullptr) : order(order) {}
    // Linear search through the replacement hashes.
    bool hasReplacement(uint64_t hash) const override {
        return std::find(replacements.begin(), replacements.end(), hash) != replacements.end();
    }
    void waitForGPUUploads() override { add("textures.waitForGPUUploads"); }
    // Hands back a copy of `evicted` each call without clearing it, so repeated evictions report
    // the same hashes. Returns true only when the list is non-empty.
    bool evict(uint64_t submissionId, std::vector<uint64_t>& hashes) override {
        add("textures.evict " + std::to_string(submissionId));
        hashes = evicted;
        return !evicted.empty();
    }
    void incrementLock() override { add("textures.lock"); }
    void decrementLock() override { add("textures.unlock"); }
    // The front end never reaches the GPU side: no slots.
    void copyTable(TextureCacheTable&) override {}
    bool useTexture(uint64_t, uint64_t, uint32_t&) override { return false; }
    bool useTexture(uint64_t, uint64_t, uint32_t&, interop::float2&, interop::float3&, bool&, bool&, bool&) override {
        return false;
    }
    TextureCacheEntry textureEntry(uint32_t) override { return {}; }

    std::vector<uint64_t> replacements;
    std::vector<uint64_t> evicted;
    CallLog* order;

private:
    // Without an order log the call is dropped.
    void add(std::string call) {
        if (order != nullptr) order->add(std::move(call));
    }
};

// Hashes what it is given the way the texture manager does (XXH3 of the
// bytes), so equal TMEM gives equal hashes.
class FakeTextureManager : public TextureManagerServices {
public:
    explicit FakeTextureManager(CallLog& order) : order(order) {}
    void uploadEmpty(uint64_t submissionId, uint16_t width, uint16_t height, uint64_t hash) override {
        order.add("uploadEmpty " + std::to_string(submissionId) + " " + std::to_string(width) + "x" +
                  std::to_string(height) + " " + std::to_string(hash));
    }
    uint64_t uploadTMEM(const State& state, const LoadTile&, uint64_t submissionId, uint16_t offset, uint16_t size,
                        uint16_t, uint16_t, uint32_t) override {
        order.add("uploadTMEM " + std::to_string(submissionId) + " " + std::to_string(offset) + " " +
                  std::to_string(size));
        // Hashes `size` bytes starting at `offset` in the state's TMEM, so equal bytes give equal
        // hashes.
        return XXH3_64bits(state.rdp->tmem + offset, size);
    }
    uint64_t uploadTexture(const State& state, const LoadTile& tile, uint64_t submissionId, uint16_t width,
                           uint16_t height, uint32_t tlut) override {
        order.add("uploadTexture " + std::to_string(submissionId) + " " + std::to_string(width) + "x" +
                  std::to_string(height) + " tmem " + std::to_string(tile.tmem) + " tlut " + std::to_string(tlut));
        // Hashes all 4096 TMEM bytes and XORs in the tile's TMEM address, so the same TMEM seen
        // through tiles at different addresses gives different hashes.
        return XXH3_64bits(state.rdp->tmem, 4096) ^ tile.tmem;
    }
    void removeHashes(const std::vector<uint64_t>& hashes) override {
        order.add("removeHashes " + std::to_string(hashes.size()));
    }
    void setDumpFolder(const std::filesystem::path&) override {}

    CallLog& order;
};

class FakeRasterShaderCache : public RasterShaderCacheServices {
public:
    // Records descriptions and counts waits; nothing goes to a log.
    void submit(const ShaderDescription& description) override { submitted.push_back(description); }
    void waitForPipelineCreation() override { waits++; }

    std::vector<ShaderDescription> submitted;
    uint32_t waits = 0;
};

class FakeFrameRenderer : public FrameRendererServices {
public:
    explicit FakeFrameRenderer(CallLog& order) : order(order) {}
    // sampleCount and outputsHDR return the public fields, so tests can switch multisampling and
    // HDR.
    uint32_t sampleCount() const override { return samples; }
    bool outputsHDR() const override { return hdr; }
    void updateMultisampling() override { order.add("renderer.updateMultisampling"); }
    void processRSP(RenderWorker*, Workload&) override { order.add("renderer.processRSP"); }
    void prepareTargets(Workload&) override { order.add("renderer.prepareTargets"); }
    void beginPairs(RenderWorker*, Workload&) override { order.add("renderer.beginPairs"); }
    void renderPairsToRAM(RenderWorker*, Workload&, uint32_t first, uint32_t end) override {
        order.add("renderer.renderPairsToRAM " + std::to_string(first) + " " + std::to_string(end));
    }
    void advanceFrame() override { order.add("renderer.advanceFrame"); }

    CallLog& order;
    uint32_t samples = 1;
    bool hdr = false;
};

class FakeDeveloperTools : public DeveloperToolsServices {
public:
    // Counts inspections and, if asked, clears the pause, so a paused state can continue after one
    // inspection.
    void inspect(State*) override {
        inspections++;
        if (resumeOnInspect) pause = false;
    }
    bool paused() const override { return pause; }
    int32_t viewedFramebufferIndex() const override { return viewedIndex; }
    uint32_t viewedFramebufferAddress() const override { return viewedAddress; }
    DebuggerCamera debuggerCamera() const override { return camera; }
    DebuggerRenderer debuggerRenderer() const override { return renderer; }
    void presetLights(std::vector<interop::PointLight>& lights) const override {
        // Appends the presets, keeping lights already in the list.
        lights.insert(lights.end(), presets.begin(), presets.end());
    }
    void findMaterials(const DrawCall& call, const DrawData&, std::vector<MaterialMatch>& matches) override {
        matches.clear();
        // A materialCombiner of 0 turns matching off. Otherwise only calls whose combiner L word
        // equals it receive `materials`.
        if (materialCombiner != 0 && call.combine.L == materialCombiner) matches = materials;
    }

    bool pause = false;
    bool resumeOnInspect = false;
    uint32_t inspections = 0;
    int32_t viewedIndex = -1;
    uint32_t viewedAddress = 0;
    DebuggerCamera camera;
    DebuggerRenderer renderer;
    std::vector<interop::PointLight> presets;
    // Calls with this combiner L word match `materials`.
    uint32_t materialCombiner = 0;
    std::vector<MaterialMatch> materials;
};

// Keeps framebuffers by address the way the framebuffer manager does (a
// larger height is kept while size and width stay) and records every other
// call. Tiles are described whole, from the start of the range.
class FakeFramebufferManager : public FramebufferManagerServices {
public:
    FramebufferRecord* findMostRecentContaining(uint32_t addressStart, uint32_t addressEnd) override {
        FramebufferRecord* found = nullptr;
        for (auto& [address, fb] : framebuffers) {
            // Ranges are half-open. A record [100, 200) overlaps a query [150, 300) but not [200,
            // 300). Among overlapping records the latest write wins; on a tie the first in address
            // order stays.
            if (fb->addressStart < addressEnd && addressStart < fb->addressEnd &&
                (found == nullptr || fb->lastWriteTimestamp > found->lastWriteTimestamp)) {
                found = fb.get();
            }
        }
        return found;
    }
    FramebufferRecord* get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) override {
        log.add("get " + std::to_string(address) + " " + std::to_string(siz) + " " + std::to_string(width) + " " +
                std::to_string(height));
        std::unique_ptr<FramebufferRecord>& slot = framebuffers[address];
        // A record is created the first time an address is asked for.
        if (slot == nullptr) {
            slot = std::make_unique<FramebufferRecord>();
            slot->addressStart = address;
        }
        FramebufferRecord& fb = *slot;
        // The change flags only ever get set, never cleared, here.
        fb.widthChanged = fb.widthChanged || fb.width != width;
        fb.sizChanged = fb.sizChanged || fb.siz != siz;
        // Height grows to the largest seen while width and siz stay the same. A change in either
        // resets height to the new value: 320x100 then 320x50 keeps 100, but 640x50 gives 50.
        fb.height = (fb.width == width && fb.siz == siz) ? std::max(fb.height, height) : height;
        fb.width = width;
        fb.siz = siz;
        // The end is recomputed from the kept height and imageRowBytes of the new width.
        fb.addressEnd = address + fb.height * fb.imageRowBytes(width);
        return &fb;
    }
    // A framebuffer the tests place directly.
    FramebufferRecord& add(uint32_t address, uint8_t siz, uint32_t width, uint32_t height, uint64_t timestamp) {
        // Replaces any record at the address, dropping its flags and hash.
        std::unique_ptr<FramebufferRecord>& slot = framebuffers[address];
        slot = std::make_unique<FramebufferRecord>();
        slot->addressStart = address;
        slot->siz = siz;
        slot->width = width;
        slot->height = height;
        slot->addressEnd = address + height * slot->imageRowBytes(width);
        slot->lastWriteTimestamp = timestamp;
        return *slot;
    }
    void discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) override {
        log.add("discard " + std::to_string(tmemStart) + " " + std::to_string(tmemWords) + " " +
                std::to_string(tmemMask));
    }
    void insertRegionsTMEM(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask,
                           bool rgba32, bool overlaps, std::vector<TMEMRegionPosition>* out) override {
        log.add("insert " + std::to_string(framebufferAddress) + " " + std::to_string(tmemStart) + " " +
                std::to_string(tmemWords) + " " + std::to_string(tmemMask) + " " + std::to_string(rgba32) + " " +
                std::to_string(overlaps) + (out != nullptr ? " list" : ""));
        // The caller's list is replaced by one position from a running counter, so the first
        // insert yields 0.
        if (out != nullptr) {
            out->clear();
            out->push_back(nextRegion++);
        }
    }
    void setRegionTileCopy(TMEMRegionPosition position, const FramebufferTile&, uint64_t tileCopyId) override {
        log.add("region " + std::to_string(position) + " copy " + std::to_string(tileCopyId));
    }
    bool makeFramebufferTile(FramebufferRecord* fb, uint32_t addressStart, uint32_t addressEnd, uint32_t lineWidth,
                             uint32_t rows, FramebufferTile& tile, bool) override {
        log.add("tile " + std::to_string(addressStart) + " " + std::to_string(addressEnd) + " " +
                std::to_string(lineWidth) + " " + std::to_string(rows));
        // The tile always starts at the record's start, whatever range was asked for. A zero line
        // width falls back to the record's width, and zero rows become 1. The tile is filled even
        // when the result is false.
        tile.address = fb->addressStart;
        tile.siz = fb->siz;
        tile.right = lineWidth != 0 ? lineWidth : fb->width;
        tile.bottom = rows != 0 ? rows : 1;
        return tilesDescribable;
    }
    uint64_t findTileCopyId(uint32_t width, uint32_t height) override {
        log.add("findTileCopyId " + std::to_string(width) + " " + std::to_string(height));
        // Each call returns a new id, starting at 1, so ids never repeat and 0 is never returned.
        return ++lastTileCopyId;
    }
    FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) override {
        FramebufferOperation operation;
        operation.type = FramebufferOperation::Type::CreateTileCopy;
        operation.createTileCopy = {tile.address, id, tile};
        return operation;
    }
    // The used timestamp stays fixed at its field's value. Write timestamps pre-increment, so the
    // first is 1.
    uint64_t getUsedTimestamp() const override { return usedTimestamp; }
    uint64_t nextWriteTimestamp() override { return ++writeTimestamp; }
    void changeRAM(FramebufferRecord*, uint32_t begin, uint32_t end) override {
        log.add("changeRAM " + std::to_string(begin) + " " + std::to_string(end));
    }
    void synchronizeRegionsTMEM() override { log.add("synchronize"); }
    TMEMRegionCheck checkRegionsTMEM(uint32_t start, uint32_t end, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                     uint16_t uls, bool tlut, uint8_t palette) override {
        log.add("check " + std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(lineWidth) + " " +
                std::to_string(siz) + " " + std::to_string(fmt) + " " + std::to_string(uls) + " " +
                std::to_string(tlut) + " " + std::to_string(palette));
        // Logs every argument and returns the preset check.
        return regionCheck;
    }
    FramebufferRecord* find(uint32_t address) override {
        // Matches the exact start address only, not containment.
        auto it = framebuffers.find(address);
        return it != framebuffers.end() ? it->second.get() : nullptr;
    }
    void storeRAM(FramebufferStorage&, const RDRAMView&, uint32_t pairIndex) override {
        log.add("storeRAM " + std::to_string(pairIndex));
    }
    void checkRAM(const RDRAMView& rdram, std::vector<FramebufferRecord*>& changed, bool updateHashes) override {
        log.add("checkRAM " + std::to_string(updateHashes));
        changed.clear();
        for (auto& [address, fb] : framebuffers) {
            // Records outside the RDRAM view are skipped. Each remaining record's ramBytes are
            // hashed and compared with its stored hash.
            if (!rdram.contains(fb->addressStart, fb->ramBytes)) continue;
            const uint64_t hash = XXH3_64bits(rdram.base + fb->addressStart, fb->ramBytes);
            if (hash != fb->ramHash) {
                changed.push_back(fb.get());
                // Without updateHashes the stored hash stays, so the next check reports the same
                // records again.
                if (updateHashes) fb->ramHash = hash;
            }
        }
    }
    // A CPU write becomes one write of changes; a framebuffer listed in
    // `discardAddresses` is discarded instead when discards are allowed.
    void uploadRAM(RenderWorker*, FramebufferRecord* const* fbs, uint32_t count, FramebufferChangePool&,
                   const RDRAMView&, bool discard, std::vector<FramebufferOperation>& operations,
                   std::vector<uint32_t>& discards) override {
        // Appends to both outputs without clearing them. A record is discarded only when discards
        // are allowed and its address is listed; otherwise it becomes a WriteChanges operation
        // unless uploadNothing is set.
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t address = fbs[i]->addressStart;
            log.add("uploadRAM " + std::to_string(address) + " " + std::to_string(discard));
            if (discard && std::count(discardAddresses.begin(), discardAddresses.end(), address) != 0) {
                discards.push_back(address);
            } else if (!uploadNothing) {
                FramebufferOperation operation;
                operation.type = FramebufferOperation::Type::WriteChanges;
                operation.writeChanges.address = address;
                operations.push_back(operation);
            }
        }
    }
    void performDiscards(const std::vector<uint32_t>& discards) override {
        log.add("performDiscards " + std::to_string(discards.size()));
    }
    void performOperations(RenderWorker*, FramebufferChangePool&, const std::vector<FramebufferOperation>& operations,
                           uint64_t) override {
        log.add("performOperations " + std::to_string(operations.size()));
    }
    void clearUsedTileCopies() override { log.add("clearUsedTileCopies"); }
    void resetTracking() override { log.add("resetTracking"); }
    void hashTracking(const RDRAMView&) override { log.add("hashTracking"); }
    FramebufferOperation makeTileReinterpretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                  uint8_t dstSiz, uint8_t dstFmt, bool ulScaleS, bool ulScaleT,
                                                  hlsl::uint2 texelShift, hlsl::uint2 texelMask, uint64_t tlutHash,
                                                  uint32_t tlutFormat) override {
        FramebufferOperation operation;
        operation.type = FramebufferOperation::Type::ReinterpretTile;
        // Copies the arguments in order, with the two flags stored as uint8_t.
        operation.reinterpretTile = {srcId,
                                     srcSiz,
                                     srcFmt,
                                     dstId,
                                     dstSiz,
                                     dstFmt,
                                     uint8_t(ulScaleS),
                                     uint8_t(ulScaleT),
                                     {texelShift.x, texelShift.y},
                                     {texelMask.x, texelMask.y},
                                     tlutHash,
                                     tlutFormat};
        return operation;
    }
    // Returns the live map, so changes made by the code under test are visible to the test.
    std::unordered_map<uint64_t, uint64_t>& reinterpretationMap() override { return reinterpretations; }

    CallLog log;
    std::map<uint32_t, std::unique_ptr<FramebufferRecord>> framebuffers;
    bool tilesDescribable = true;
    uint64_t lastTileCopyId = 0;
    uint64_t usedTimestamp = 1;
    uint64_t writeTimestamp = 0;
    TMEMRegionPosition nextRegion = 0;
    TMEMRegionCheck regionCheck;
    std::vector<uint32_t> discardAddresses;
    bool uploadNothing = false;
    std::unordered_map<uint64_t, uint64_t> reinterpretations;
};

// Every service the frame state reaches, recording into `order` where the
// order across services matters.
struct FakeServices {
    // Declared before the fakes that bind to it, so `order` is constructed before their references
    // and pointer are taken. Both uploaders log the same strings, so their calls cannot be told
    // apart in it.
    CallLog order;
    FakeWorkloadQueue queue;
    FakePresentQueue presents;
    FakeConfiguration configuration;
    FakeTextureCache textureCache{&order};
    FakeTextureManager textureManager{order};
    FakeFramebufferManager framebuffers;
    FakeFrameRenderer renderer{order};
    FakeRasterShaderCache shaders;
    FakeDeveloperTools tools;
    FakeRenderWorker worker{order};
    FakeBufferUploader drawDataUploader{order};
    FakeBufferUploader transformsUploader{order};

    // The services as the application hands them over; no developer tools
    // unless asked.
    State::External external(Interpreter* interpreter, bool developerTools = false) {
        // Every pointer refers to a member of this object, which must outlive the state built from
        // it. Developer tools stay null unless requested.
        State::External e;
        e.interpreter = interpreter;
        e.framebufferGraphicsWorker = &worker;
        e.drawDataUploader = &drawDataUploader;
        e.transformsUploader = &transformsUploader;
        e.workloadQueue = &queue;
        e.presentQueue = &presents;
        e.rasterShaderCache = &shaders;
        e.textureCache = &textureCache;
        e.textureManager = &textureManager;
        e.framebufferManager = &framebuffers;
        e.frameRenderer = &renderer;
        e.developerTools = developerTools ? &tools : nullptr;
        e.configuration = &configuration;
        return e;
    }
};

} // namespace Vesk::test
