// What the present thread shows: the framebuffer a present's VI points at (or
// a newer one the VI showed when buffering is skipped), made current in its
// colour target, or the RDRAM image drawn into a target when no GPU
// framebuffer matches.

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_queue_framebuffers.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

namespace {

// presentationMode value under which a candidate that the VI history showed may be presented in
// place of the framebuffer the VI points at.
constexpr int32_t SkipBuffering = 1;

} // namespace

void QueueFramebuffers::performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                          const std::vector<FramebufferOperation>& operations,
                                          hlsl::float2 resolutionScale) {
    // Runs under recordsMutex so it cannot interleave with workload recording or presentation
    // lookups.
    std::lock_guard lock(recordsMutex);
    manager.performOperations(worker, pool, nullptr, nullptr, operations, targets, resolutionScale, 0, 0, nullptr);
}

void QueueFramebuffers::releaseOperations(FramebufferChangePool& pool,
                                          const std::vector<FramebufferOperation>& operations) {
    // Only the first operation is checked. If it is WriteChanges, its change id goes back to the
    // pool.
    if (!operations.empty() && operations.front().type == FramebufferOperation::Type::WriteChanges) {
        pool.release(operations.front().writeChanges.id);
    }
}

QueueFramebuffers::Shown QueueFramebuffers::chooseFramebuffer(const Present& present, const VIHistory& history,
                                                              bool presentFromRDRAM, int32_t presentationMode,
                                                              const std::vector<uint32_t>& candidates) {
    std::lock_guard lock(recordsMutex);
    Shown shown;
    // When presenting from RDRAM, or when no framebuffer exists at the VI address, only fbWidth is
    // set, taken from the VI size. The debugger address replaces the choice only if a framebuffer
    // exists there.
    Framebuffer* fb = presentFromRDRAM ? nullptr : manager.findFramebuffer(present.vi.fbAddress());
    Framebuffer* chosen = fb;
    const bool overridden = present.debuggerFramebufferEnabled;
    if (overridden && fb != nullptr) {
        if (Framebuffer* other = manager.findFramebuffer(present.debuggerFramebufferAddress)) chosen = other;
    }
    shown.fbWidth = fb != nullptr ? fb->width : present.vi.fbSize().x;
    if (fb == nullptr || chosen == nullptr) return shown;

    // Every candidate is unmarked first, so after this call the chosen framebuffer is the only
    // candidate marked displayed.
    for (uint32_t address : candidates) {
        if (Framebuffer* candidate = manager.findFramebuffer(address)) candidate->displayed = false;
    }
    // Candidates are walked in list order until the chosen one is reached. With buffering skipped
    // and no debugger override, an earlier candidate becomes the choice when its address, width
    // and siz match a VI history entry compatible with the present's VI. The loop then stops, so
    // the earliest such match wins.
    for (uint32_t address : candidates) {
        Framebuffer* candidate = manager.findFramebuffer(address);
        if (candidate == nullptr) continue;
        if (presentationMode == SkipBuffering && !overridden && candidate != chosen) {
            for (const VIHistory::Entry& entry : history.entries) {
                if (entry.vi.fbAddress() == candidate->addressStart && entry.fbWidth == candidate->width &&
                    entry.vi.fbSiz() == candidate->siz && entry.vi.compatibleWith(present.vi)) {
                    chosen = candidate;
                    break;
                }
            }
        }
        if (candidate == chosen) break;
    }
    chosen->displayed = true;
    shown.fromRDRAM = false;
    shown.displayed = true;
    shown.address = chosen->addressStart;
    return shown;
}

QueueFramebuffers::Image QueueFramebuffers::shownImage(RenderWorker* worker, const Present& present,
                                                       const Shown& shown) {
    std::lock_guard lock(recordsMutex);
    Image image;
    RenderTarget* target = nullptr;
    // The GPU path looks the target up while ignoring overrides, and returns an empty image when
    // the target is empty. A last write of the other type is copied in, then the target is
    // resolved, or downsampled when the multiplier is at least 2.
    if (!shown.fromRDRAM) {
        Framebuffer* fb = manager.findFramebuffer(shown.address);
        if (fb == nullptr) return image;
        target = targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, FramebufferType::Color), true);
        if (target->isEmpty()) return image;
        RenderWorkerExecution execution(worker);
        if (fb->isLastWriteDifferent(FramebufferType::Color)) {
            copyLastWrite(worker, fb, target, targets, true, *library);
        }
        if (target->downsampleMultiplier < 2) {
            target->resolveTarget(worker, *library);
        } else {
            target->downsampleTarget(worker, *library);
        }
    } else {
        const hlsl::uint2 size = present.vi.fbSize();
        const uint32_t siz = present.vi.fbSiz();
        const uint32_t address = present.vi.fbAddress();
        // The RDRAM path needs width times height times 4 bytes for siz 3, or times 2 otherwise.
        // For example, 320x240 at siz 2 needs 153600 bytes. Less storage than that gives an empty
        // image.
        const uint64_t bytes = uint64_t(size.x) * size.y * (siz == 3 ? 4 : 2);
        if (size.x == 0 || size.y == 0 || present.storage.size() < bytes) return image;
        Framebuffer& fb = rdramFramebuffer;
        fb.addressStart = address;
        fb.siz = uint8_t(siz);
        fb.width = size.x;
        fb.height = size.y;
        fb.addressEnd = uint32_t(address + bytes);
        // Reuses rdramFramebuffer and a scale-1 target. The target is cleared, filled from the
        // stored bytes and resolved, and the RDRAM change pool is then reset for the next present.
        target = targets.get(RenderTargetKey(address, size.x, siz, FramebufferType::Color), true);
        RenderWorkerExecution execution(worker);
        target->resize(worker, size.x, size.y);
        target->resolutionScale = {1.0f, 1.0f};
        target->downsampleMultiplier = 1;
        fb.nativeTarget.resetBufferHistory();
        target->clearColorTarget(worker);
        const RDRAMBytes source{present.storage.data(), address, present.storage.size()};
        const FramebufferChange* change = fb.readChangeFromBytes(worker, rdramChangePool, FramebufferType::Color, 0,
                                                                 source, 0, size.y, *library);
        if (change != nullptr) target->copyFromChanges(worker, change, size.x, size.y, 0, *library);
        target->resolveTarget(worker, *library);
        rdramChangePool.reset();
    }
    // The downsampled texture is used only when the multiplier is at least 2 and that texture
    // exists. Its size is divided by the multiplier, so 1280x960 with 2 gives 640x480.
    const bool downsampled = target->downsampleMultiplier >= 2 && target->downsampledTexture != nullptr;
    image.texture = downsampled ? target->downsampledTexture.get() : target->getResolvedTexture();
    const uint32_t m = downsampled ? target->downsampleMultiplier : 1;
    image.width = target->width / m;
    image.height = target->height / m;
    image.resolutionScale = target->resolutionScale;
    image.downsampleMultiplier = target->downsampleMultiplier;
    return image;
}

} // namespace Vesk
