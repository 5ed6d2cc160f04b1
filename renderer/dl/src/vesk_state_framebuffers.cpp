/*
 * Closes the current framebuffer pair. It moves queued framebuffer operations and discards onto
 * the pair, looks up its color and depth records in the framebuffer manager, and records the RDRAM
 * bytes the GPU will draw. It then decides whether TMEM regions must be synchronized and marks the
 * pair submitted. drawnWidth and drawnRows size the drawn area, and recordGPUWrite applies that
 * size to a record.
 */
#include <algorithm>

#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

// The drawn width of an area: its right edge while it covers fewer than two
// rows, else the whole image row.
uint32_t drawnWidth(const FixedRect& area, uint32_t imageWidth) {
    const int32_t bottom = area.bottom(true);
    // For example, with image width 320: bottom 1 and right 100 give 100, while bottom 5 gives
    // 320.
    if (bottom < 2) {
        return uint32_t(std::clamp<int32_t>(area.right(true), 0, int32_t(imageWidth)));
    }
    return imageWidth;
}

// A negative bottom gives 0 rows.
uint32_t drawnRows(const FixedRect& area) { return uint32_t(std::max(area.bottom(true), 0)); }

// The GPU is about to draw `bytes` of the framebuffer: the CPU's earlier
// changes there no longer count and the RDRAM range is tracked as written.
void recordGPUWrite(FramebufferManagerServices& manager, FramebufferRecord* fb, uint32_t bytes, uint8_t fmt,
                    uint64_t timestamp) {
    // Subtracts without wrapping: 1000 modified bytes minus a 640-byte write leave 360, and a
    // 2000-byte write leaves 0.
    fb->modifiedBytes = fb->modifiedBytes > bytes ? fb->modifiedBytes - bytes : 0;
    // The RAM extent only grows, so a smaller draw never shrinks what an earlier one covered.
    fb->ramBytes = std::max(fb->ramBytes, bytes);
    fb->fmt = fmt;
    fb->lastWriteTimestamp = timestamp;
    manager.changeRAM(fb, fb->addressStart, fb->addressStart + bytes);
}

} // namespace

void State::flushFramebufferOperations(FramebufferPair& pair) {
    // Pending operations are appended after the pair's existing ones and then cleared, so each one
    // reaches exactly one pair.
    pair.startFbOperations.insert(pair.startFbOperations.end(), pendingFramebufferOperations.begin(),
                                  pendingFramebufferOperations.end());
    pair.startFbDiscards.insert(pair.startFbDiscards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingFramebufferOperations.clear();
    pendingDiscards.clear();
}

void State::submitFramebufferPair(FramebufferPair::FlushReason reason) {
    Workload& work = workload();
    // Returns when every pair is already submitted, including when none exist.
    if (work.submittedFramebufferPairCount() >= work.framebufferPairCount()) {
        return;
    }
    const uint32_t pairIndex = work.currentFramebufferPairIndex();
    FramebufferPair& pair = work.framebufferPair(pairIndex);
    FramebufferManagerServices& manager = framebufferManager();
    pair.flushReason = reason;
    flushFramebufferOperations(pair);

    FramebufferRecord* color = nullptr;
    uint32_t colorWidth = 0;
    if (!pair.drawColorRect.isEmpty()) {
        colorWidth = drawnWidth(pair.drawColorRect, pair.colorImage.width);
        color = manager.get(pair.colorImage.address, pair.colorImage.siz, colorWidth, drawnRows(pair.drawColorRect));
        // Reading and then clearing the changed state means the next pair sees only changes made
        // after this point.
        pair.colorChanged = color->changed();
        color->clearChanged();
        color->addDitherPatterns(pair.ditherPatterns);
    }

    FramebufferRecord* depth = nullptr;
    uint32_t depthWidth = 0;
    if (pair.depthRead || pair.depthWrite) {
        const bool drawn = !pair.drawDepthRect.isNull();
        depthWidth = drawn ? drawnWidth(pair.drawDepthRect, pair.colorImage.width) : 0;
        // Depth is looked up as a 16-bit image with the color image's width; with no drawn depth
        // area it covers 0 rows.
        depth = manager.get(pair.depthImage.address, 2, pair.colorImage.width,
                            drawn ? drawnRows(pair.drawDepthRect) : 0);
        depth->usedAsDepth = true;
        pair.depthChanged = depth->changed();
        depth->clearChanged();
        // A fill-only pair that cleared the image this pair now uses as its
        // depth buffer is drawn into the depth target.
        if (pairIndex > 0) {
            FramebufferPair& previous = work.framebufferPair(pairIndex - 1);
            if (previous.fillRectOnly && previous.colorImage.address == pair.depthImage.address &&
                previous.colorImage.siz == 2) {
                previous.depthClear = true;
            }
        }
    }

    // CPU changes to either image make the pair synchronize.
    if (pair.colorChanged || pair.depthChanged) {
        pair.syncRequired = true;
    }

    // Both writes share one timestamp.
    const uint64_t timestamp = manager.nextWriteTimestamp();
    if (color != nullptr) {
        recordGPUWrite(manager, color, color->height * color->imageRowBytes(colorWidth), pair.colorImage.fmt,
                       timestamp);
    }
    // Depth bytes count as GPU-written only when the pair writes depth and its drawn width is
    // nonzero.
    if (depth != nullptr && pair.depthWrite && depthWidth != 0) {
        recordGPUWrite(manager, depth, depth->height * depth->imageRowBytes(depthWidth), 5, timestamp);
    }

    if (pair.syncRequired) {
        manager.synchronizeRegionsTMEM();
    }
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImage.changed = true;
    rdp->depthImage.changed = true;
    work.markFramebufferPairSubmitted();
}

} // namespace Vesk
