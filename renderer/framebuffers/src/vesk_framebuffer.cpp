/*
 * Moves a framebuffer's pixels between RDRAM, the CPU-side nativeBytes buffer and its native
 * target. Reads go through readN64Order into nativeBytes and then to the native target, which also
 * fills a change's textures. Writes go from the native target back through nativeBytes and
 * writeN64Order to RDRAM. Changes can be read from live RAM bytes or from a per-pair snapshot held
 * in FramebufferStorage.
 */
#include "vesk_framebuffers/vesk_framebuffer.h"

#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

// The manager's writeChanges skips a framebuffer whose last write type is None.
void Framebuffer::discardLastWrite() {
    lastWriteType = Type::None;
    lastWriteRect.reset();
}

uint32_t Framebuffer::copyRAMToNativeAndChanges(RenderWorker* worker, FramebufferChange* change, const RDRAMBytes& src,
                                                uint32_t rowStart, uint32_t rowCount, uint8_t fmt, bool fullRead,
                                                const ShaderLibrary& library) {
    const uint32_t rowBytes = imageRowBytes(width);
    const uint32_t size = rowCount * rowBytes;
    // nativeBytes is sized to exactly the rows read; for example, 20 rows of 640 bytes take 12800.
    nativeBytes.resize(size);
    readN64Order(src, addressStart + rowStart * rowBytes, nativeBytes.data(), size);
    // Returns what copyFromRAM returns; callers treat 0 as nothing changed.
    return nativeTarget.copyFromRAM(worker, change, width, rowCount, siz, fmt, nativeBytes, fullRead, library);
}

FramebufferChange* Framebuffer::readChangeFromBytes(RenderWorker* worker, FramebufferChangePool& changePool, Type type,
                                                    uint8_t fmt, const RDRAMBytes& src, uint32_t rowStart,
                                                    uint32_t rowCount, const ShaderLibrary& library) {
    const auto changeType = type == Type::Depth ? FramebufferChange::Type::Depth : FramebufferChange::Type::Color;
    // The change is taken from the pool before the copy. When nothing changed it is not returned,
    // and it stays marked used until it is released or the pool is reset.
    FramebufferChange* change = changePool.use(worker, changeType, width, rowCount, library.usesHDR);
    if (copyRAMToNativeAndChanges(worker, change, src, rowStart, rowCount, fmt, true, library) == 0) {
        return nullptr;
    }
    return change;
}

FramebufferChange* Framebuffer::readChangeFromStorage(RenderWorker* worker, const FramebufferStorage& storage,
                                                      FramebufferChangePool& changePool, Type type, uint8_t fmt,
                                                      uint32_t pairIndex, uint32_t rowStart, uint32_t rowCount,
                                                      const ShaderLibrary& library) {
    const uint32_t rowBytes = imageRowBytes(width);
    // Snapshots are looked up by pair and by the address of the first row wanted.
    const FramebufferStorage::Handle* handle = storage.get(pairIndex, addressStart + rowBytes * rowStart);
    if (handle == nullptr) {
        return nullptr;
    }
    // Only the rows the snapshot holds are read.
    const uint32_t held = handle->size - (handle->address - handle->firstHostAddress);
    // held counts the bytes from this address to the end of the snapshot. Example: a 10000-byte
    // snapshot starting 1000 bytes before the address leaves 9000; at 640 bytes per row that is 14
    // rows, so a request for 20 reads 14.
    if (rowBytes != 0 && held / rowBytes < rowCount) rowCount = held / rowBytes;
    if (rowCount == 0) {
        return nullptr;
    }
    return readChangeFromBytes(worker, changePool, type, fmt, storage.getRDRAM(*handle), rowStart, rowCount, library);
}

void Framebuffer::copyRenderTargetToNative(RenderWorker* worker, RenderTarget* renderTarget, uint32_t rowWidth,
                                           uint32_t rowStart, uint32_t rowEnd, uint8_t fmt,
                                           const ShaderLibrary& library) {
    nativeTarget.copyToNative(worker, renderTarget, rowWidth, rowStart, rowEnd, siz, fmt, library);
}

void Framebuffer::copyNativeToRAM(const RDRAMView& rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd) {
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    // Nothing is written when the native target gives no rows back.
    if (!nativeTarget.copyToRAM(rowStart, rowEnd, rowWidth, siz, nativeBytes)) {
        return;
    }
    // The length written is what copyToRAM left in nativeBytes, starting at row rowStart measured
    // in rows of rowWidth pixels.
    writeN64Order(rdram, addressStart + rowStart * rowBytes, nativeBytes.data(), uint32_t(nativeBytes.size()));
}

uint32_t bestDitherPattern(const std::array<uint32_t, 4>& counts) {
    // Index of the largest count, with ties keeping the lower index: {3, 7, 7, 1} gives 1, and all
    // zeros give 0.
    uint32_t best = 0;
    for (uint32_t i = 1; i < counts.size(); i++) {
        if (counts[i] > counts[best]) best = i;
    }
    return best;
}

} // namespace Vesk
