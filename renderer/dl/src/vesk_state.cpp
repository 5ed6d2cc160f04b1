#include "vesk_dl/vesk_state.h"

#include <cstdio>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_interpreter.h"

namespace Vesk {

State::State(const Core& core)
    : rdram(core.rdram), rdramSize(core.rdramSize), miInterruptRegister(core.miInterruptRegister),
      checkInterrupts(core.checkInterrupts) {
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    reset();
}

void State::setup(const External& ext) { external = ext; }

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    rdramCheckPending = true;
    lightsPending = false;
    spriteCommand = 0;
    rdp->resetPartialCommand();
    resetDrawCall();
}

void State::resetDrawCall() {
    drawCall = DrawCall{};
    drawStatus = DrawStatus(DrawStatus::AllAttributes);
}

void State::updateDrawStatusAttribute(DrawAttribute attribute) { drawStatus.setChanged(attribute); }

void State::flush() {
    if (drawCall.triangleCount == 0) {
        return;
    }
    Workload& work = workload();
    // Draws open a pair and a projection before they record triangles; a call
    // with neither has nowhere to go.
    if (work.framebufferPairCount() == 0) {
        return;
    }
    FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    if (pair.projectionCount == 0) {
        return;
    }
    drawCall.cullBothMask = rsp->cullBothMask;
    drawCall.shadingSmoothMask = rsp->shadingSmoothMask;
    drawCall.noN = rsp->noN ? 1 : 0;
    drawCall.drawStatus = drawStatus.changed;
    drawCall.callIndex = work.nextCallIndex();

    GameCall call;
    call.callDesc = drawCall;
    pair.addGameCall(call);
    Projection& projection = pair.projections[pair.projectionCount - 1];

    if (spriteCommand != 0) {
        if (spriteCallCount == 0) {
            spriteFirstPair = work.framebufferPairCount() - 1;
            spriteFirstProjection = pair.projectionCount - 1;
            spriteFirstCall = projection.gameCallCount - 1;
        }
        spriteCallCount++;
    }

    if (lightsPending) {
        const GBI* gbi = external.interpreter != nullptr ? external.interpreter->currentGBI : nullptr;
        const bool point = gbi != nullptr && gbi->pointLighting == 1 && ((drawCall.geometryMode >> 22) & 1);
        const int32_t count = rsp->lightCount;
        for (int32_t i = 0; i < count && i < int32_t(RSP::LightSlots); i++) {
            projection.lightManager.processLight(this, uint8_t(i), point);
        }
        if (count >= 0 && count < int32_t(RSP::LightSlots)) {
            projection.lightManager.processAmbientLight(this, uint8_t(count));
        }
    }

    if (drawCall.vertexTestZ == 2) {
        vertexTestZActive = false;
    } else if (drawCall.vertexTestZ == 1) {
        vertexTestZActive = true;
    } else if (vertexTestZActive) {
        work.addVertexTestZCount(drawCall.triangleCount * 3);
    }

    drawCall.rectDsdx = 0;
    drawCall.rectDtdy = 0;
    drawCall.loadOperationsStart = 0;
    drawCall.loadOperationsCount = 0;
    drawCall.minModelMatrix = 0xFFFF;
    drawCall.maxModelMatrix = 0;
    drawCall.triangleCount = 0;
}

void State::checkRDRAM() {
    if (!rdramCheckPending) {
        return;
    }
    if (rdramCheck != nullptr) {
        rdramCheck(this);
    }
    rdramCheckPending = false;
}

void State::enableExtendedGBI(uint8_t opcode) { external.interpreter->extendedOpCode = opcode; }

void State::disableExtendedGBI() { external.interpreter->extendedOpCode = 0; }

bool State::pushReturnAddress(DisplayList* dl) {
    if (returnAddressStack.size() >= MaxReturnDepth) {
        if (!returnStackFullReported) {
            std::fprintf(stderr, "Display list return stack is full at %u entries; further calls do not return.\n",
                         MaxReturnDepth);
            returnStackFullReported = true;
        }
        return false;
    }
    returnAddressStack.push_back(dl);
    return true;
}

DisplayList* State::popReturnAddress() {
    if (returnAddressStack.empty()) {
        return nullptr;
    }
    DisplayList* dl = returnAddressStack.back();
    returnAddressStack.pop_back();
    return dl;
}

void State::clearReturnAddresses() {
    returnAddressStack.clear();
    returnStackFullReported = false;
}

void State::listProcessBegin() { displayListTimer.start(); }

void State::listProcessEnd() { displayListTimer.end(); }

bool State::inRDRAM(const void* p, size_t bytes) const {
    const uintptr_t start = uintptr_t(rdram);
    const uintptr_t address = uintptr_t(p);
    return address >= start && bytes <= rdramSize && address - start <= rdramSize - bytes;
}

Workload& State::workload() { return external.workloadQueue->writeWorkload(); }

} // namespace Vesk
