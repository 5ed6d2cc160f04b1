/*
 * TestWorkload implements the Workload interface over public members that tests read and write
 * directly. addFramebufferPair appends a pair, and the last pair is always the current one.
 * addCall appends to that last pair, so a pair must exist before any call is added. The hooks for
 * submission, ranges and uploads do nothing, so the only state that changes on its own is the call
 * counter and the submission id.
 */
#pragma once
// A workload as the framebuffer layer reads it: its pairs, draw data and GPU
// buffers, filled by hand; nothing is uploaded.

#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_changes.h"
#include "vesk_framebuffers/vesk_framebuffer_storage.h"

namespace Vesk::test {

class TestWorkload : public Workload {
public:
    bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                            uint32_t depthAddress) override {
        // The pair is reset before its images are assigned, so the color and depth images set
        // below are the ones that remain.
        FramebufferPair& pair = pairs.emplace_back();
        pair.reset();
        pair.colorImage = {colorAddress, fmt, siz, width};
        pair.depthImage = {depthAddress};
        return true;
    }
    // With no pairs this still reports index 0, which framebufferPair cannot serve until a pair
    // has been added.
    uint32_t currentFramebufferPairIndex() const override { return pairs.empty() ? 0 : uint32_t(pairs.size() - 1); }
    uint32_t framebufferPairCount() const override { return uint32_t(pairs.size()); }
    FramebufferPair& framebufferPair(uint32_t index) override { return pairs[index]; }
    // Equal to the total because markFramebufferPairSubmitted records nothing, so every added pair
    // counts as submitted.
    uint32_t submittedFramebufferPairCount() const override { return uint32_t(pairs.size()); }
    void markFramebufferPairSubmitted() override {}
    // Post-increment: the first call gets index 0, and each call that asks advances the counter.
    uint32_t nextCallIndex() override { return calls++; }
    void addVertexTestZCount(uint32_t) override {}
    void addSpriteCommand(const SpriteCommandRecord&) override {}
    void addCommandWarning(const CommandWarning&) override {}
    DrawData& drawData() override { return data; }
    FramebufferStorage& framebufferStorage() override { return storage; }
    FramebufferChangePool& framebufferChangePool() override { return changePool; }
    void begin(uint64_t id) override { submission = id; }
    uint64_t submissionId() const override { return submission; }
    void updateDrawDataRanges() override {}
    void uploadDrawData(RenderWorker*, BufferUploader*) override {}
    void uploadTransforms(RenderWorker*, BufferUploader*) override {}
    void updateOutputBuffers(RenderWorker*) override {}
    void nextDrawDataRanges() override {}

    // Appends a game call to the last projection of the last pair (opening one
    // of that type when the pair has none or another type).
    GameCall& addCall(Projection::Type type, const FixedRect& rect, const FixedRect& scissor, uint32_t omH = 0,
                      uint32_t omL = 0) {
        // back() requires at least one pair, so addFramebufferPair must come first.
        FramebufferPair& pair = pairs.back();
        if (pair.projectionCount == 0 || pair.projections[pair.projectionCount - 1].type != type) {
            // The new projection uses the last viewport in the draw data, so a viewport must
            // already be in rspViewportVector.
            pair.changeProjection(uint32_t(data.rspViewportVector.size() - 1), type);
            // The scissor is only set when a projection is opened; later calls of the same type
            // keep the first call's projection scissor even if their own differs.
            pair.projections[pair.projectionCount - 1].scissorRect = scissor;
        }
        GameCall call;
        call.callDesc.callIndex = nextCallIndex();
        call.callDesc.rect = rect;
        call.callDesc.scissor = scissor;
        call.callDesc.otherMode.H = omH;
        call.callDesc.otherMode.L = omL;
        call.callDesc.triangleCount = 2;
        call.shaderDesc = {0, 0, omL, omH, 1u << 3};
        pair.addGameCall(call);
        // The call is read back from the projection that addGameCall stored it in, so the caller
        // edits the stored copy, not the local one.
        Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.gameCalls[projection.gameCallCount - 1];
    }

    std::vector<FramebufferPair> pairs;
    DrawData data;
    FramebufferStorage storage;
    FramebufferChangePool changePool;
    // Source of nextCallIndex; it is never reset, so indices keep rising across pairs.
    uint32_t calls = 0;
    // Set by begin and returned unchanged by submissionId.
    uint64_t submission = 0;
};

} // namespace Vesk::test
