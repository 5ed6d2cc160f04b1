#pragma once
// GPU buffers that the CPU fills: a device-local buffer with its staging twin
// (what a buffer uploader copies an array into), and a buffer that compute
// passes write. Both only grow: they are replaced by larger ones, never shrunk.

#include <cstdint>
#include <memory>
#include <vector>

#include "sorvo/render_interface.h"

namespace Vesk {

// The GPU side of one uploaded array. Both buffers have `allocatedSize` bytes;
// a pair without `defaultBuffer` has never been allocated.
struct BufferPair {
    // Upload heap, written by the uploader's copy thread.
    std::unique_ptr<sorvo::RenderBuffer> uploadBuffer;
    // Default heap, with the usage flags of the upload that created it.
    std::unique_ptr<sorvo::RenderBuffer> defaultBuffer;
    // One typed view on defaultBuffer per format of that upload, in its order.
    std::vector<std::unique_ptr<sorvo::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;

    BufferPair() = default;
    BufferPair(BufferPair&&) = default;
    BufferPair& operator=(BufferPair&&) = default;
    // Views go before the buffer they look at: the last view first.
    ~BufferPair() {
        while (!formattedViews.empty()) formattedViews.pop_back();
        defaultBuffer.reset();
        uploadBuffer.reset();
    }
};

// A default-heap buffer written by compute passes of one workload.
struct ComputedBuffer {
    std::unique_ptr<sorvo::RenderBuffer> buffer;
    uint64_t allocatedSize = 0;
    // Bytes already written in this workload; the passes advance it.
    uint64_t computedSize = 0;
};

} // namespace Vesk
