#pragma once
// Recording fakes of the application services the display-list front end
// reaches. Each records the calls it receives in order; the workload keeps its
// framebuffer pairs the way the application's workload does.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk::test {

struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
};

class FakeRenderWorker : public RenderWorker {
public:
    explicit FakeRenderWorker(CallLog& log) : log(log) {}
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
    bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                            uint32_t depthAddress) override {
        bool appended = false;
        if (pairCount == 0 || !pairs[pairCount - 1].isEmpty()) {
            pairCount++;
            if (pairs.capacity() < pairCount) pairs.reserve(pairCount * 2);
            if (pairs.size() < pairCount) pairs.resize(pairCount);
            appended = true;
        }
        FramebufferPair& pair = pairs[pairCount - 1];
        pair.reset();
        pair.colorImage = {colorAddress, fmt, siz, width};
        pair.depthImage = {depthAddress};
        return appended;
    }
    uint32_t currentFramebufferPairIndex() const override { return pairCount > 0 ? pairCount - 1 : 0; }
    uint32_t framebufferPairCount() const override { return pairCount; }
    FramebufferPair& framebufferPair(uint32_t index) override { return pairs[index]; }
    uint32_t submittedFramebufferPairCount() const override { return submittedPairs; }
    void markFramebufferPairSubmitted() override { submittedPairs++; }
    uint32_t nextCallIndex() override { return drawCallCounter++; }
    void addVertexTestZCount(uint32_t vertices) override { vertexTestZCount += vertices; }
    void addSpriteCommand(const SpriteCommandRecord& record) override { spriteCommands.push_back(record); }
    void addCommandWarning(const CommandWarning& warning) override { warnings.push_back(warning); }
    DrawData& drawData() override { return data; }
    void begin(uint64_t submissionId) override {
        log.add("begin " + std::to_string(submissionId));
        data.clear();
        pairCount = 0;
        submittedPairs = 0;
    }
    void updateDrawDataRanges() override { log.add("updateDrawDataRanges"); }
    void uploadDrawData(RenderWorker*, BufferUploader*) override { log.add("uploadDrawData"); }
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
};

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
    std::mutex& mutex() override { return mutex_; }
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

private:
    std::mutex mutex_;
};

class FakeConfiguration : public ConfigurationServices {
public:
    bool developerMode() const override { return developer; }
    bool copyWithGPU() const override { return copyGPU; }
    bool fixRectLR() const override { return fixRect; }
    bool forceBranch() const override { return forceBranches; }

    // The application's defaults.
    bool developer = false;
    bool copyGPU = true;
    bool fixRect = true;
    bool forceBranches = false;
};

class FakeTextureCache : public TextureCacheServices {
public:
    bool hasReplacement(uint64_t hash) const override {
        return std::find(replacements.begin(), replacements.end(), hash) != replacements.end();
    }

    std::vector<uint64_t> replacements;
};

// Keeps framebuffers by address the way the framebuffer manager does (a
// larger height is kept while size and width stay) and records every other
// call. Tiles are described whole, from the start of the range.
class FakeFramebufferManager : public FramebufferManagerServices {
public:
    FramebufferRecord* findMostRecentContaining(uint32_t addressStart, uint32_t addressEnd) override {
        FramebufferRecord* found = nullptr;
        for (auto& [address, fb] : framebuffers) {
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
        if (slot == nullptr) {
            slot = std::make_unique<FramebufferRecord>();
            slot->addressStart = address;
        }
        FramebufferRecord& fb = *slot;
        fb.widthChanged = fb.widthChanged || fb.width != width;
        fb.sizChanged = fb.sizChanged || fb.siz != siz;
        fb.height = (fb.width == width && fb.siz == siz) ? std::max(fb.height, height) : height;
        fb.width = width;
        fb.siz = siz;
        fb.addressEnd = address + fb.height * fb.imageRowBytes(width);
        return &fb;
    }
    // A framebuffer the tests place directly.
    FramebufferRecord& add(uint32_t address, uint8_t siz, uint32_t width, uint32_t height, uint64_t timestamp) {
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
        tile.address = fb->addressStart;
        tile.siz = fb->siz;
        tile.right = lineWidth != 0 ? lineWidth : fb->width;
        tile.bottom = rows != 0 ? rows : 1;
        return tilesDescribable;
    }
    uint64_t findTileCopyId(uint32_t width, uint32_t height) override {
        log.add("findTileCopyId " + std::to_string(width) + " " + std::to_string(height));
        return ++lastTileCopyId;
    }
    FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) override {
        FramebufferOperation operation;
        operation.type = FramebufferOperation::Type::CreateTileCopy;
        operation.createTileCopy = {tile.address, id, tile};
        return operation;
    }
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
        return regionCheck;
    }

    CallLog log;
    std::map<uint32_t, std::unique_ptr<FramebufferRecord>> framebuffers;
    bool tilesDescribable = true;
    uint64_t lastTileCopyId = 0;
    uint64_t usedTimestamp = 1;
    uint64_t writeTimestamp = 0;
    TMEMRegionPosition nextRegion = 0;
    TMEMRegionCheck regionCheck;
};

} // namespace Vesk::test
