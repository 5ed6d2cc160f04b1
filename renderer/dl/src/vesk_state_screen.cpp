/*
 * Decides once per video-interface update whether a new present is queued, and numbers workloads
 * and presents. While the debugger is paused, updateScreen repeats the last workload and present.
 * Otherwise it records VI changes for rate history and carries CPU writes to the shown framebuffer
 * into its GPU copy. It also hashes the visible RDRAM image and advances a present when something
 * changed or force is set. advanceWorkload and advancePresent stamp each entry with its own new id
 * and the other counter's current value.
 */
#include <xxhash.h>

#include <mutex>

#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

constexpr uint32_t MIInterruptSP = 0x01;
constexpr uint32_t MIInterruptDP = 0x20;
// The presentation mode in which updateScreen, unless forced, only records VI history when
// presents do not come from RDRAM.
constexpr int32_t PresentEarly = 2;

} // namespace

void State::updateScreen(const VI& vi, bool force) {
    WorkloadQueue& workloads = *external.workloadQueue;
    PresentQueue& presents = *external.presentQueue;
    DeveloperToolsServices* tools = external.developerTools;
    const bool developer = configuration().developerMode();

    // While the debugger pauses, the last workload and present are shown again.
    if (!force && tools != nullptr && tools->paused()) {
        if (developer) {
            tools->inspect(this);
        }
        // Waits for the last workload and present ids and for both queues to go idle before
        // restamping the previous entries and repeating them.
        workloads.waitForWorkloadId(workloadCounter);
        presents.waitForPresentId(presentCounter);
        workloads.waitForIdle();
        presents.waitForIdle();
        advanceWorkload(workloads.workloadAt(workloads.previousWriteCursor()), true);
        advancePresent(presents.presentAt(presents.previousWriteCursor()), true);
        workloads.repeatLastWorkload();
        presents.repeatLastPresent();
        // Still paused after the repeat, nothing new is presented; once unpaused, the call goes on
        // to a normal update.
        if (tools->paused()) {
            return;
        }
    }

    Present& present = presents.writePresent();
    // Cleared so nothing the slot held before is reused.
    present.fbOperations.clear();
    present.storage.clear();
    const bool earlyPresent = !presents.presentFromRDRAM() && configuration().presentationMode() == PresentEarly;
    const uint32_t address = vi.fbAddress();
    const hlsl::uint2 size = vi.fbSize();
    const uint32_t siz = vi.fbSiz();
    const bool visible = vi.visible();

    bool changed = false;
    if (!force) {
        // Compared before lastVI is overwritten. Forced calls neither compare nor record history.
        changed = vi != lastVI;
        lastVI = vi;
        if (visible && changed) {
            viChangeTimer.logAndRestart();
            // The factor pushed is the number of updates since the last change, counting this one.
            viHistory.pushVI(vi, size.x);
            viHistory.pushFactor(viUpdateCount + 1);
            viUpdateCount = 0;
        } else if (visible) {
            viUpdateCount++;
        }
        // The full sync presents in this mode.
        if (earlyPresent) {
            return;
        }
    }

    screenUpdateTimer.start();
    bool ramChanged = false;
    if (visible) {
        bool cpuWrite = false;
        FramebufferRecord* fb = framebufferManager().find(address);
        if (fb != nullptr && fb->width == size.x && fb->siz == siz &&
            rdramView().contains(fb->addressStart, fb->ramBytes)) {
            const uint64_t hash = XXH3_64bits(rdram + fb->addressStart, fb->ramBytes);
            // A hash that differs from the one stored with the framebuffer means RDRAM no longer
            // matches it.
            if (hash != fb->ramHash) {
                // The CPU wrote into the shown framebuffer: its GPU copy takes the change.
                RenderWorker* worker = external.framebufferGraphicsWorker;
                RenderWorkerExecution execution(worker);
                std::lock_guard<std::mutex> lock(presents.mutex());
                FramebufferManagerServices& manager = framebufferManager();
                manager.uploadRAM(worker, &fb, 1, presents.framebufferChangePool(), rdramView(), false,
                                  present.fbOperations, presentDiscards);
                presentDiscards.clear();
                manager.performOperations(worker, presents.framebufferChangePool(), present.fbOperations,
                                          submissionCounter);
                // The stored hash is updated only when the operations begin with WriteChanges.
                // Otherwise the operations are dropped and the old hash kept, so a later update
                // tries again.
                if (!present.fbOperations.empty() &&
                    present.fbOperations.front().type == FramebufferOperation::Type::WriteChanges) {
                    fb->ramHash = hash;
                    cpuWrite = true;
                } else {
                    present.fbOperations.clear();
                }
            }
        }
        if (siz < 2) {
            // 4-bit and 8-bit images are never compared byte for byte.
            force = force || changed || cpuWrite;
        } else {
            // 16-bit pixels take 2 bytes and larger sizes 4, so a 320x240 16-bit image hashes
            // 153600 bytes.
            const uint64_t bytes = uint64_t(size.x) * size.y * (siz == 2 ? 2 : 4);
            if (rdramView().contains(address, bytes)) {
                present.storage.assign(rdram + address, rdram + address + bytes);
                const uint64_t hash = XXH3_64bits(present.storage.data(), present.storage.size());
                // Only this path sets ramChanged, so an identical image presents nothing new
                // unless something else forces it.
                ramChanged = hash != displayedHash;
                displayedHash = hash;
            }
            force = force || cpuWrite || changed;
        }
    } else {
        force = force || changed;
    }

    if (force || ramChanged) {
        present.vi = vi;
        advancePresent(present, false);
        presents.advanceToNextPresent();
        if (!force) {
            // The game redrew without a VI change: a frame of the logical rate.
            viHistory.pushFactor(viUpdateCount);
            viUpdateCount = 0;
        }
    }
    screenUpdateTimer.end();
}

void State::advanceWorkload(Workload& work, bool paused) {
    // Pre-incremented, so ids start at 1, and the present id is the latest one issued.
    work.workloadId = ++workloadCounter;
    work.presentId = presentCounter;
    work.repeat = paused;
    if (external.developerTools != nullptr) {
        work.debuggerCamera = external.developerTools->debuggerCamera();
        work.debuggerRenderer = external.developerTools->debuggerRenderer();
    }
}

void State::advancePresent(Present& present, bool repeat) {
    present.presentId = ++presentCounter;
    present.workloadId = workloadCounter;
    present.repeat = repeat;
    DeveloperToolsServices* tools = external.developerTools;
    // With no tools attached, the viewed address is 0 and the debugger view is off.
    present.debuggerFramebufferAddress = tools != nullptr ? tools->viewedFramebufferAddress() : 0;
    present.debuggerFramebufferEnabled = tools != nullptr && tools->viewedFramebufferIndex() >= 0;
}

void State::advanceFramebufferRenderer() { external.frameRenderer->advanceFrame(); }

void State::updateMultisampling() {
    external.frameRenderer->updateMultisampling();
    updateRenderFlagSampleCount();
}

// Maps sample counts 1, 2, 4 and 8 to 0 through 3; any other count leaves the previous value.
void State::updateRenderFlagSampleCount() {
    switch (external.frameRenderer->sampleCount()) {
    case 1: renderFlagSampleCount = 0; break;
    case 2: renderFlagSampleCount = 1; break;
    case 4: renderFlagSampleCount = 2; break;
    case 8: renderFlagSampleCount = 3; break;
    default: break;
    }
}

void State::dpInterrupt() {
    // Both the register and the callback may be absent; each step is skipped independently.
    if (miInterruptRegister != nullptr) {
        *miInterruptRegister |= MIInterruptDP;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::spInterrupt() {
    if (miInterruptRegister != nullptr) {
        *miInterruptRegister |= MIInterruptSP;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

} // namespace Vesk
