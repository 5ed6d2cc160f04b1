#pragma once
// The renderer's record of one N64 colour or depth image in RDRAM: the front
// end's view of it (FramebufferRecord) plus its GPU staging, what the GPU last
// wrote into it, and the operations that move its pixels between RDRAM and the
// render targets. Used on one thread at a time: the Gfx Thread while display
// lists are interpreted, the workload and present threads while they record;
// the frame state and the rings serialise the hand-overs, so no field is
// atomic.

#include <array>
#include <cstdint>
#include <vector>

#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_framebuffers/vesk_framebuffer_changes.h"
#include "vesk_framebuffers/vesk_framebuffer_storage.h"
#include "vesk_framebuffers/vesk_native_target.h"
#include "vesk_framebuffers/vesk_rdram_bytes.h"
#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk {

class ShaderLibrary;

// The most used of four dither-pattern counters; the lower index on ties.
uint32_t bestDitherPattern(const std::array<uint32_t, 4>& counts);

class Framebuffer : public FramebufferRecord {
public:
    using Type = FramebufferType;

    Framebuffer() { lastWriteRect.reset(); }

    // start >= addressStart && end <= addressEnd.
    bool contains(uint32_t start, uint32_t end) const { return start >= addressStart && end <= addressEnd; }
    // The half-open ranges share a byte.
    bool overlaps(uint32_t start, uint32_t end) const { return addressStart < end && start < addressEnd; }
    // The GPU contents were copied elsewhere: forget the last write.
    void discardLastWrite();
    bool isLastWriteDifferent(Type type) const { return lastWriteType != Type::None && lastWriteType != type; }

    // Converts `rowCount` rows from `rowStart` of RDRAM (`src` holds them as
    // the host does) into N64 order and compares them on the GPU into
    // `change`; returns the changed pixels.
    uint32_t copyRAMToNativeAndChanges(RenderWorker* worker, FramebufferChange* change, const RDRAMBytes& src,
                                       uint32_t rowStart, uint32_t rowCount, uint8_t fmt, bool fullRead,
                                       const ShaderLibrary& library);
    // A change of the given rows taken from the pool and filled with every
    // pixel of `src`; null when nothing was read.
    FramebufferChange* readChangeFromBytes(RenderWorker* worker, FramebufferChangePool& changePool, Type type,
                                           uint8_t fmt, const RDRAMBytes& src, uint32_t rowStart, uint32_t rowCount,
                                           const ShaderLibrary& library);
    // The same from the rows the storage snapshot at that pair holds; null
    // (and no GPU work) when there is no snapshot of them.
    FramebufferChange* readChangeFromStorage(RenderWorker* worker, const FramebufferStorage& storage,
                                             FramebufferChangePool& changePool, Type type, uint8_t fmt,
                                             uint32_t pairIndex, uint32_t rowStart, uint32_t rowCount,
                                             const ShaderLibrary& library);
    // Records the conversion of the target's rows into N64 pixels; fmt 5 for
    // depth images.
    void copyRenderTargetToNative(RenderWorker* worker, RenderTarget* renderTarget, uint32_t rowWidth,
                                  uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, const ShaderLibrary& library);
    // After the recorded write-back executed: rows [rowStart, rowEnd) into
    // RDRAM in host order. Only the bytes of those rows change, also where
    // they start or end inside a word; bytes beyond RDRAM are dropped.
    void copyNativeToRAM(const RDRAMView& rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd);

    // Largest height asked for since the format changed or tracking was reset;
    // 0 stops hashing.
    uint32_t maxHeight = 0;
    // Rows from 0 already loaded from RDRAM into the target this frame.
    uint32_t readHeight = 0;
    NativeTarget nativeTarget;
    // N64-order scratch, reused between reads.
    std::vector<uint8_t> nativeBytes;
    // What the GPU drew since the last discard, and of which kind.
    FixedRect lastWriteRect;
    Type lastWriteType = Type::None;
    // Set by the present thread on the framebuffer it shows.
    bool displayed = false;
};

} // namespace Vesk
