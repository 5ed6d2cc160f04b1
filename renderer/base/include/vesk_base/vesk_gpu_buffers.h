#pragma once
// GPU buffers that the CPU fills: a device-local buffer with its staging twin
// (what a buffer uploader copies an array into), and a buffer that compute
// passes write. Both only grow: they are replaced by larger ones, never shrunk.
// A workload holds one of each set: the copies of its draw-data arrays and the
// buffers the vertex passes fill from them.

#include <array>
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

// The 30 device-local copies of a workload's draw-data arrays, by pair index.
struct DrawBuffers {
    enum Pair : uint32_t {
        Pos = 0,
        Vel = 1,
        Tc = 2,
        TcVel = 3,
        Col = 4,
        ViewProjIndices = 5,
        WorldIndices = 6,
        FogIndices = 7,
        LightIndices = 8,
        LightCounts = 9,
        LookAtIndices = 10,
        FaceIndices = 11,
        ModifyPos = 12,
        RDPParams = 13,
        RenderParams = 16,
        RDPTiles = 17,
        // Filled on the GPU side once the tiles' textures are known.
        GPUTiles = 18,
        RSPViewports = 19,
        RSPFogs = 20,
        RSPLights = 21,
        RSPLookAts = 22,
        WorldTransforms = 23,
        ViewProjTransforms = 24,
        PrevWorldTransforms = 25,
        InvTWorldTransforms = 26,
        // Screen-space rectangle and raw-triangle vertices: positions,
        // texture coordinates and colours.
        VertexStreamA = 27,
        VertexStreamB = 28,
        VertexStreamC = 29,
    };
    static constexpr uint32_t Count = 30;
    std::array<BufferPair, Count> pairs;
};

// The buffers the vertex passes fill from the draw data.
struct OutputBuffers {
    enum Index : uint32_t {
        ScreenPos = 0,
        ScreenTc,
        ScreenCol,
        WorldPos,
        WorldNorm,
        WorldVel,
        TestZIndices,
        Count,
    };
    std::array<ComputedBuffer, Count> buffers;
};

} // namespace Vesk
