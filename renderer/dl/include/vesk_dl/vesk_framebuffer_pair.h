#pragma once
// A framebuffer pair: the span of a workload's work that draws into one color
// image and one depth image, divided into projections, with the framebuffer
// operations it needs before and after it. Reused frame after frame: counts
// say which entries are in use, and the lists only grow.

#include <array>
#include <cstdint>
#include <vector>

#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_projection.h"

namespace Vesk {

// A rectangle of a framebuffer that a texture load samples, hashed as raw bytes
// (so always zero-initialised first). Shared with the framebuffer code; defined
// here until that code gives it its home.
struct FramebufferTile {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t reserved[2] = {};
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherPattern = 0;

    bool valid() const { return bottom > top && right > left; }
    // XXH3-64 of the 32 bytes of the record; identifies tile copies.
    uint64_t hash() const;
};

static_assert(sizeof(FramebufferTile) == 32);

struct FramebufferOperation {
    enum class Type : uint32_t {
        WriteChanges = 1,
        CreateTileCopy = 2,
        ReinterpretTile = 3,
    };

    struct WriteChanges {
        uint32_t address = 0;
        uint64_t id = 0;
    };

    struct CreateTileCopy {
        uint32_t address = 0;
        uint64_t id = 0;
        FramebufferTile tile;
    };

    struct ReinterpretTile {
        uint64_t srcId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint64_t dstId = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        uint8_t ulScaleS = 0;
        uint8_t ulScaleT = 0;
        uint32_t texelShift[2] = {};
        uint32_t texelMask[2] = {};
        uint64_t tlutHash = 0;
        uint32_t tlutFormat = 0;
    };

    Type type = Type::WriteChanges;
    WriteChanges writeChanges;
    CreateTileCopy createTileCopy;
    ReinterpretTile reinterpretTile;

    // The developer tools' name of the kind; "Unknown" for any other value.
    static const char* typeName(Type type);
};

class FramebufferPair {
public:
    enum class FlushReason : uint32_t {
        None = 0,
        SamplingFromColorImage = 1,
        SamplingFromDepthImage = 2,
        ColorImageChanged = 3,
        DepthImageChanged = 4,
        ProcessDisplayListsEnd = 5,
    };

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    };

    struct DepthImage {
        uint32_t address = 0;
    };

    ColorImage colorImage;
    bool colorChanged = false;
    DepthImage depthImage;
    bool depthChanged = false;
    bool depthClear = false;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t gameCallCount = 0;
    bool depthRead = false;
    bool depthWrite = false;
    bool syncRequired = false;
    bool fillRectOnly = true;
    std::vector<uint32_t> startFbDiscards;
    std::vector<FramebufferOperation> startFbOperations;
    std::vector<FramebufferOperation> endFbOperations;
    std::array<uint32_t, 4> ditherPatterns = {};
    FixedRect scissorRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    FlushReason flushReason = FlushReason::None;

    // The text the developer tools show for a reason; values above 5 read as None.
    static const char* flushReasonText(FlushReason reason);

    // Empties the pair but keeps the images and every list's storage.
    void reset();
    // Adds the call to the last projection; there must be one.
    void addGameCall(const GameCall& call);
    bool inProjection(uint32_t transformsIndex, Projection::Type type) const;
    // Opens a projection and returns its index.
    uint32_t changeProjection(uint32_t transformsIndex, Projection::Type type);
    bool isEmpty() const;
    // False when the pair's single rectangle blends with framebuffer memory, so
    // it cannot be shown before the frame ends.
    bool earlyPresentCandidate() const;
};

} // namespace Vesk
