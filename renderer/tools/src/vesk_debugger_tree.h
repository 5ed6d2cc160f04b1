#pragma once
// What the debugger's tree and call view share: the call being drawn into and
// the lines that both the projection and the call view show.

#include "hlsl/matrix.h"
#include "vesk_dl/vesk_rsp_records.h"
#include "vesk_tools/vesk_debugger_inspector.h"

namespace Vesk {

struct DebuggerInspector::TreeContext {
    WorkloadSlot& workload;
    FramebufferManager* framebufferManager;
    TextureCache* textureCache;
    DrawCallKey& newPresetKey;
    bool& createPreset;
};

// Every call of that projection gets the highlight tint.
void highlightProjection(WorkloadSlot& workload, uint32_t pairIndex, uint32_t projectionIndex);
// "0x%08X (POS %u ROT %u ...)": the group id and its interpolation settings.
void drawTransformGroupLine(const TransformGroup& group);
// Four lines of four values, row by row as stored.
void drawMatrixRows(const hlsl::float4x4& matrix);

} // namespace Vesk
