/*
 * Records what one framebuffer pair draws: a list of projections, each holding game calls, plus
 * summary flags taken from those calls' other modes. changeProjection opens a projection and
 * addGameCall appends to the newest one, so a projection must exist before the first call. reset
 * clears the flags and the count but keeps the projection storage, which changeProjection reuses
 * and resets entry by entry. isEmpty and earlyPresentCandidate read the state that addGameCall
 * builds.
 */
#include "vesk_dl/vesk_framebuffer_pair.h"

#include <xxhash.h>

namespace Vesk {

// Hashes the tile's whole byte image with XXH3, so every byte of the object feeds the result.
uint64_t FramebufferTile::hash() const { return XXH3_64bits(this, sizeof(*this)); }

const char* FramebufferOperation::typeName(Type type) {
    switch (type) {
    case Type::WriteChanges: return "WriteChanges";
    case Type::CreateTileCopy: return "CreateTileCopy";
    case Type::ReinterpretTile: return "ReinterpretTile";
    default: return "Unknown";
    }
}

const char* FramebufferPair::flushReasonText(FlushReason reason) {
    switch (reason) {
    case FlushReason::SamplingFromColorImage: return "The next framebuffer pair samples from this color image.";
    case FlushReason::SamplingFromDepthImage: return "The next framebuffer pair samples from this depth image.";
    case FlushReason::ColorImageChanged: return "The color image was changed.";
    case FlushReason::DepthImageChanged: return "The depth image was changed.";
    case FlushReason::ProcessDisplayListsEnd: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

void FramebufferPair::reset() {
    depthClear = false;
    flushReason = FlushReason::None;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    gameCallCount = 0;
    depthRead = false;
    depthWrite = false;
    syncRequired = false;
    ditherPatterns = {};
    // Starts true so that the AND in addGameCall can only clear it.
    fillRectOnly = true;
    scissorRect.reset();
    drawColorRect.reset();
    drawDepthRect.reset();
    startFbDiscards.clear();
    startFbOperations.clear();
    endFbOperations.clear();
}

void FramebufferPair::addGameCall(const GameCall& call) {
    // Needs projectionCount above zero, which changeProjection provides.
    Projection& projection = projections[projectionCount - 1];
    projection.addGameCall(call);
    const interop::OtherMode& otherMode = call.callDesc.otherMode;
    // Depth read and depth write are bits 4 and 5 of L, and each stays set once any call sets it.
    depthRead = depthRead || ((otherMode.L >> 4) & 1);
    depthWrite = depthWrite || ((otherMode.L >> 5) & 1);
    // The two bits at 20 of H are the cycle type, as in earlyPresentCandidate; fillRectOnly
    // survives only while every call sits on a rectangle projection with value 3.
    const bool fillCycle = ((otherMode.H >> 20) & 3) == 3;
    fillRectOnly = fillRectOnly && projection.type == Projection::Type::Rectangle && fillCycle;
    gameCallCount++;
    // Counts calls per value of the 2-bit field at bit 6 of H, so ditherPatterns needs four
    // entries.
    ditherPatterns[(otherMode.H >> 6) & 3]++;
}

bool FramebufferPair::inProjection(uint32_t transformsIndex, Projection::Type type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection& last = projections[projectionCount - 1];
    return last.transformsIndex == transformsIndex && last.type == type;
}

uint32_t FramebufferPair::changeProjection(uint32_t transformsIndex, Projection::Type type) {
    // Capacity doubles from the new count: with capacity 4 and a fifth projection, 10 are
    // reserved. Entries beyond the current size are default-built, and earlier ones are reused.
    projectionCount++;
    // Projections own lists, so they grow by value rather than bit for bit;
    // the doubling of reserved storage is the same as for game calls.
    if (projections.capacity() < projectionCount) {
        projections.reserve(size_t(projectionCount) * 2);
    }
    if (projections.size() < projectionCount) {
        projections.resize(projectionCount);
    }
    Projection& projection = projections[projectionCount - 1];
    projection.reset();
    projection.type = type;
    projection.transformsIndex = transformsIndex;
    // Returns the index of the new projection.
    return projectionCount - 1;
}

bool FramebufferPair::isEmpty() const {
    // Projections that hold no calls don't make the pair non-empty.
    return gameCallCount == 0 && startFbOperations.empty() && endFbOperations.empty();
}

// False only for a pair with exactly one game call, where the first call of a rectangle projection
// has an other mode matching one of the two L masks.
bool FramebufferPair::earlyPresentCandidate() const {
    if (gameCallCount != 1) {
        return true;
    }
    for (uint32_t p = 0; p < projectionCount; p++) {
        const Projection& projection = projections[p];
        if (projection.type != Projection::Type::Rectangle || projection.gameCallCount == 0) {
            continue;
        }
        const interop::OtherMode& otherMode = projection.gameCalls[0].callDesc.otherMode;
        const uint32_t cycleType = (otherMode.H >> 20) & 3;
        // Cycle type 0 gives one cycle, 1 gives two and the others give none; with bit 14 of L
        // clear, one is taken off, so type 1 then checks only the first mask.
        int32_t cycles = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
        if (((otherMode.L >> 14) & 1) == 0) {
            cycles = cycles > 0 ? cycles - 1 : 0;
        }
        if (cycles > 0 &&
            ((otherMode.L & 0x0CCC0000) == 0x0C840000 || (cycles != 1 && (otherMode.L & 0x03330000) == 0x03210000))) {
            return false;
        }
    }
    return true;
}

} // namespace Vesk
