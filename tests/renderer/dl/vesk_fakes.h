#pragma once
// Recording fakes of the application services the display-list front end
// reaches. Each records the calls it receives in order; the workload keeps its
// framebuffer pairs the way the application's workload does.

#include <string>
#include <vector>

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
    uint32_t nextCallIndex() override { return drawCallCounter++; }
    void addVertexTestZCount(uint32_t vertices) override { vertexTestZCount += vertices; }
    void addSpriteCommand(const SpriteCommandRecord& record) override { spriteCommands.push_back(record); }
    void addCommandWarning(const CommandWarning& warning) override { warnings.push_back(warning); }
    void begin(uint64_t submissionId) override { log.add("begin " + std::to_string(submissionId)); }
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

} // namespace Vesk::test
