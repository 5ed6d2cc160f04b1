#pragma once
// The GPU staging of one framebuffer in its N64 pixel layout. RDRAM contents
// go up into buffers and are compared on the GPU with the previous contents,
// giving a framebuffer change and a count of changed pixels; render-target
// pixels come down through a program that converts them into N64 pixels in a
// buffer the CPU copies back into RDRAM. Used by whichever thread records the
// framebuffer's work (one at a time).

#include <cstdint>
#include <memory>
#include <vector>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_changes.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"

namespace Vesk {

class RenderTarget;
class ShaderLibrary;

class NativeTarget {
public:
    struct ReadBuffer {
        // Device-local copy of the native bytes, and its staging twin.
        std::unique_ptr<sorvo::RenderBuffer> buffer;
        std::unique_ptr<sorvo::RenderBuffer> uploadBuffer;
        // Typed views of `buffer`, each with the pixel size it was made for.
        std::unique_ptr<sorvo::RenderBufferFormattedView> newInputView;
        uint8_t newInputViewSiz = 0;
        std::unique_ptr<sorvo::RenderBufferFormattedView> curInputView;
        uint8_t curInputViewSiz = 0;
        std::unique_ptr<sorvo::RenderBufferFormattedView> writeView;
        uint8_t writeViewSiz = 0;
        std::unique_ptr<FramebufferReadChangesDescriptorBufferSet> descriptorSet;
        uint32_t size = 0;
    };

    struct WriteBuffer {
        std::unique_ptr<FramebufferWriteDescriptorBufferSet> descriptorSet;
        std::unique_ptr<sorvo::RenderBuffer> readbackBuffer;
        uint32_t size = 0;
    };

    // height x ((width << siz) >> 1).
    static uint32_t getNativeSize(uint32_t width, uint32_t height, uint8_t siz);
    // The element format of a pixel size: 8-bit for 4 and 8 bits, 16-bit, 32-bit.
    static sorvo::RenderFormat getBufferFormat(uint8_t siz);

    void createReadBuffer(RenderWorker* worker, ReadBuffer& readBuffer, uint32_t size);
    // Uploads the N64-order bytes of `height` rows and records their comparison
    // into `change`. Returns the changed pixels: all of them for a full read
    // (the first a target ever makes, or when asked); otherwise the count
    // comes back from the GPU, which means the worker's list is executed and
    // waited for, then begun again.
    uint32_t copyFromRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t height, uint8_t siz,
                         uint8_t fmt, const std::vector<uint8_t>& nativeBytes, bool fullRead,
                         const ShaderLibrary& library);
    // Records the conversion of the target's rows [rowStart, rowEnd) into N64
    // pixels and their copy into the next write buffer; fmt 5 for depth.
    void copyToNative(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                      uint8_t siz, uint8_t fmt, const ShaderLibrary& library);
    // Once the recorded write-back executed: its rows in N64 byte order, into
    // `out` (resized). Write-backs are taken in the order they were recorded;
    // false when none is left.
    bool copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, std::vector<uint8_t>& out);
    // A pair starts recording: the last read buffer becomes the first, so the
    // next read is compared with it; the write-backs start over.
    void resetBufferHistory();

    // GPU counter of changed pixels and its CPU-readable copy, made at the
    // first read.
    std::unique_ptr<sorvo::RenderBuffer> changesCountBuffer;
    std::unique_ptr<sorvo::RenderBuffer> changesCountReadback;
    std::unique_ptr<FramebufferClearChangesDescriptorSet> clearChangesSet;
    std::vector<ReadBuffer> readBuffers;
    std::vector<WriteBuffer> writeBuffers;
    // Read buffers in use; the latest is readBuffers[readBufferHistory - 1].
    uint32_t readBufferHistory = 0;
    uint32_t writeBufferCount = 0;
    uint32_t writeBufferReadIndex = 0;
};

} // namespace Vesk
