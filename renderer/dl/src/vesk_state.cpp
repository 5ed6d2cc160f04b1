/*
 * Connects RDRAM, the RSP and RDP, the current workload and external services for display-list
 * processing. The constructor takes the core's RDRAM and interrupt hooks, creates the RSP and RDP,
 * and resets; setup then stores the external services and begins the first workload. Other helpers
 * report each kind of ignored command once, keep a depth-limited stack of return points, and
 * redirect display lists into RDRAM. checkRDRAM syncs RDRAM with the framebuffer manager once each
 * time a check is pending.
 */
#include "vesk_dl/vesk_state.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_interpreter.h"

namespace Vesk {

namespace {

// One line per kind of ignored command, indexed by IgnoredCommand.
constexpr const char* IgnoredCommandTexts[] = {
    "A display list sets a segment above 15; such commands are ignored.\n",
    "A display list names a light above 7; such commands are ignored.\n",
    "A display list sets more than 7 lights; the count is held at 7.\n",
    "A display list sets a clip ratio edge above 3; such commands are ignored.\n",
    "A display list names a vertex beyond the 256 vertex slots; such commands are ignored.\n",
    "A display list draws with a vertex slot that holds no vertex of the current frame; such triangles are "
    "ignored.\n",
    "A display list sets a vertex segment above 1; such commands are ignored.\n",
    "A display list reads data outside RDRAM; such commands are ignored.\n",
};

// The table must hold one text for each IgnoredCommand kind.
static_assert(std::size(IgnoredCommandTexts) == uint32_t(IgnoredCommand::Count));

} // namespace

State::State(const Core& core)
    : rdram(core.rdram), rdramSize(core.rdramSize), miInterruptRegister(core.miInterruptRegister),
      checkInterrupts(core.checkInterrupts) {
    // Both must exist before reset, which resets each of them.
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    reset();
}

void State::setup(const External& ext) {
    external = ext;
    if (external.frameRenderer != nullptr) {
        updateRenderFlagSampleCount();
    }
    // Every later workload is begun by the full sync that closes the one before.
    if (external.workloadQueue != nullptr) {
        // Each begin takes the next submission number.
        workload().begin(submissionCounter++);
    }
}

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    rdramCheckPending = true;
    submissionCounter = 0;
    displayedHash = 0;
    viUpdateCount = 0;
    lastWorkloadIndex = 0;
    lightsPending = false;
    spriteCommand = 0;
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

void State::checkRDRAM() {
    // reset sets the pending flag, and a completed check clears it.
    if (!rdramCheckPending) {
        return;
    }
    Workload& work = workload();
    FramebufferManagerServices& manager = framebufferManager();
    // Current framebuffers are stored to RAM first, then RAM is checked for changes; changed ones
    // are uploaded on the framebuffer worker before the pending discards run.
    manager.storeRAM(work.framebufferStorage(), rdramView(), work.currentFramebufferPairIndex());
    manager.checkRAM(rdramView(), changedFramebuffers, true);
    if (!changedFramebuffers.empty()) {
        RenderWorkerExecution execution(external.framebufferGraphicsWorker);
        manager.uploadRAM(external.framebufferGraphicsWorker, changedFramebuffers.data(),
                          uint32_t(changedFramebuffers.size()), work.framebufferChangePool(), rdramView(), true,
                          pendingFramebufferOperations, pendingDiscards);
    }
    manager.performDiscards(pendingDiscards);
    rdramCheckPending = false;
}

void State::enableExtendedGBI(uint8_t opcode) { external.interpreter->extendedOpCode = opcode; }

void State::disableExtendedGBI() { external.interpreter->extendedOpCode = 0; }

void State::setTexcoordWrapPoint(int16_t s, int16_t t) {
    texcoordWrapPoint[0] = float(s) / 4.0f;
    texcoordWrapPoint[1] = float(t) / 4.0f;
}

void State::clearExtended() {
    texcoordWrapPoint[0] = 8092.0f;
    texcoordWrapPoint[1] = 8092.0f;
    refreshRate = 0xFFFF;
    renderToRAM = 0xFF;
    vertexTestZActive = false;
    ditherNoiseStrength = 1.0f;
    extendedRDRAM = false;
    rsp->clearExtended();
    rdp->clearExtended();
}

bool State::pushReturnAddress(DisplayList* dl) {
    // A full stack refuses the push and prints once, until clearReturnAddresses allows the message
    // again.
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
    // An empty stack returns nullptr.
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

void State::continueAt(DisplayList** dl, uint32_t address) const {
    // The mask needs sizeof(DisplayList) to be a power of two. The pointer is set one command
    // before the target, so stepping *dl forward once reaches it.
    const uint32_t boundary = address & ~uint32_t(sizeof(DisplayList) - 1);
    *dl = reinterpret_cast<DisplayList*>(uintptr_t(rdram) + boundary - sizeof(DisplayList));
}

bool State::dumpRDRAM(const std::filesystem::path& path) const {
    // The console's whole RDRAM: 8 MiB, or what this process committed.
    const uint64_t bytes = std::min<uint64_t>(rdramSize, 8u << 20);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(rdram), std::streamsize(bytes));
    }
    // Checked after the write, so both a failed open and a failed write are reported.
    if (!file) {
        std::fprintf(stderr, "Unable to write the RDRAM dump to %s.\n", path.string().c_str());
        return false;
    }
    return true;
}

bool State::inRDRAM(const void* p, size_t bytes) const {
    const uintptr_t start = uintptr_t(rdram);
    const uintptr_t address = uintptr_t(p);
    // bytes <= rdramSize is tested before rdramSize - bytes, so the subtraction cannot wrap. For
    // example, size 100 with p 90 past the start and 20 bytes gives 90 <= 80, which fails.
    return address >= start && bytes <= rdramSize && address - start <= rdramSize - bytes;
}

void State::reportIgnored(IgnoredCommand kind) {
    bool& reported = ignoredReported[uint32_t(kind)];
    if (!reported) {
        std::fputs(IgnoredCommandTexts[uint32_t(kind)], stderr);
        reported = true;
    }
}

// Needs workloadQueue to be set; it returns the queue's write workload.
Workload& State::workload() { return external.workloadQueue->writeWorkload(); }

bool State::pointLightingEnabled() const {
    // With no interpreter or no current GBI, point lighting is off.
    const GBI* gbi = external.interpreter != nullptr ? external.interpreter->currentGBI : nullptr;
    return gbi != nullptr && gbi->pointLighting == 1;
}

} // namespace Vesk
