// Right-click picking: every game call of the workload that covers a point of
// the game's framebuffer, nearest first, listed in a popup whose entries
// highlight their call and open it in the debugger.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "vesk_app/vesk_workload.h"
#include "vesk_base/vesk_matrix.h"
#include "vesk_tools/vesk_debugger_inspector.h"

namespace Vesk {

namespace {

// rightClick and checkPopup use this ID to open and begin the same popup.
constexpr const char* PopupId = "##popupCallindices";

struct Hit {
    DebuggerInspector::CallIndices call;
    // Used as the sort key, where smaller means nearer.
    float depth = 0.0f;
};

// The depth of the call's first triangle (in draw order) that covers the
// cursor within [0, 1]; none when no triangle does.
template <typename Corner>
std::optional<float> triangleDepth(hlsl::float2 cursor, uint32_t triangleCount, Corner corner) {
    for (uint32_t t = 0; t < triangleCount; t++) {
        hlsl::float3 a;
        hlsl::float3 b;
        hlsl::float3 c;
        // A corner that cannot be read ends the search with no depth, instead of skipping to the
        // next triangle.
        if (!corner(t * 3, a) || !corner(t * 3 + 1, b) || !corner(t * 3 + 2, c)) {
            return std::nullopt;
        }
        const hlsl::float3 w = barycentricCoordinates(cursor, {a.x, a.y}, {b.x, b.y}, {c.x, c.y});
        // w.x and w.y weigh corners b and c. The cursor is inside when both are non-negative and
        // they sum to at most 1. At corner a, w is (0, 0) and the depth is a.z.
        if (w.x < 0.0f || w.y < 0.0f || w.x + w.y > 1.0f) {
            continue;
        }
        const float depth = a.z + (b.z - a.z) * w.x + (c.z - a.z) * w.y;
        // A covering triangle whose depth falls outside [0, 1] is passed over, and the search goes
        // on to later triangles.
        if (depth >= 0.0f && depth <= 1.0f) {
            return depth;
        }
    }
    return std::nullopt;
}

std::optional<float> callDepth(const DrawData& data, const Projection& projection, const GameCall& call,
                               hlsl::float2 cursor) {
    const uint32_t triangles = call.callDesc.triangleCount;
    // Viewport projections read screen positions through the face index list. Other projections
    // read consecutive raw vertices of four floats each, of which x, y and z are used. The offsets
    // are widened to 64 bits so that start + i cannot wrap.
    if (projection.usesViewport()) {
        return triangleDepth(cursor, triangles, [&](uint32_t i, hlsl::float3& corner) {
            const uint64_t face = uint64_t(call.faceIndicesStart) + i;
            if (face >= data.faceIndices.size() || data.faceIndices[face] >= data.posScreen.size()) {
                return false;
            }
            const interop::float4& p = data.posScreen[data.faceIndices[face]];
            corner = {p.x, p.y, p.z};
            return true;
        });
    }
    return triangleDepth(cursor, triangles, [&](uint32_t i, hlsl::float3& corner) {
        const uint64_t v = uint64_t(call.rawVertexStart) + i;
        // Vertex v needs floats 4v to 4v+3. If the list ends before those, the read fails.
        if ((v + 1) * 4 > data.rawPositions.size()) {
            return false;
        }
        corner = {data.rawPositions[v * 4], data.rawPositions[v * 4 + 1], data.rawPositions[v * 4 + 2]};
        return true;
    });
}

// Popup entries can outlive the frame they were picked in, so each index is checked against the
// current workload's counts.
bool callExists(const WorkloadSlot& workload, const DebuggerInspector::CallIndices& call) {
    if (call.framebufferPairIndex >= workload.fbPairCount) {
        return false;
    }
    const FramebufferPair& pair = workload.fbPairs[call.framebufferPairIndex];
    return call.projectionIndex < pair.projectionCount &&
           call.callIndex < pair.projections[call.projectionIndex].gameCallCount;
}

} // namespace

std::vector<DebuggerInspector::CallIndices> DebuggerInspector::callsAt(const WorkloadSlot& workload,
                                                                     hlsl::float2 cursor) {
    std::vector<Hit> hits;
    // Rectangles are tested at four times the cursor's scale, after rounding. A cursor x of 10.3
    // becomes 41.
    const int32_t x4 = int32_t(std::lround(cursor.x * 4.0f));
    const int32_t y4 = int32_t(std::lround(cursor.y * 4.0f));
    const float totalCalls = float(workload.gameCallCount());
    // Counts calls across all pairs and projections in draw order, for the rectangle depth.
    uint32_t g = 0;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; k++, g++) {
                const GameCall& call = projection.gameCalls[k];
                if (projection.type == Projection::Type::Rectangle) {
                    // Later rectangles are drawn over earlier ones: nearer.
                    if (call.callDesc.rect.contains(x4, y4)) {
                        // The first call gets depth 1, and with 4 calls in total the call at g = 3
                        // gets 0.25. A later rectangle therefore sorts nearer. totalCalls is at
                        // least 1 whenever this line runs.
                        hits.push_back({{p, j, k}, 1.0f - float(g) / totalCalls});
                    }
                } else if (const std::optional<float> depth = callDepth(workload.data, projection, call, cursor)) {
                    hits.push_back({{p, j, k}, *depth});
                }
            }
        }
    }
    // A stable sort keeps draw order among calls of equal depth.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    std::vector<CallIndices> calls;
    std::set<CallIndices> listed;
    for (const Hit& hit : hits) {
        // The first occurrence of a call keeps its place, and any repeat is dropped.
        if (listed.insert(hit.call).second) {
            calls.push_back(hit.call);
        }
    }
    return calls;
}

std::vector<std::pair<DebuggerInspector::CallIndices, std::string>> DebuggerInspector::popupEntries(
    const WorkloadSlot& workload) const {
    std::vector<std::pair<CallIndices, std::string>> entries;
    for (const CallIndices& call : popupCalls) {
        if (callExists(workload, call)) {
            entries.emplace_back(call, framebufferPairName(call.framebufferPairIndex) + " - " +
                                           projectionName(workload, call.framebufferPairIndex, call.projectionIndex) +
                                           " - Call #" + std::to_string(call.callIndex));
        }
    }
    return entries;
}

void DebuggerInspector::rightClick(const WorkloadSlot& workload, hlsl::float2 cursor) {
    // When nothing is hit, the previous list is kept and no popup opens.
    if (workload.fbPairCount == 0) {
        return;
    }
    std::vector<CallIndices> calls = callsAt(workload, cursor);
    if (calls.empty()) {
        return;
    }
    popupCalls = std::move(calls);
    ImGui::OpenPopup(PopupId);
}

bool DebuggerInspector::checkPopup(WorkloadSlot& workload) {
    // Cleared every frame, so a highlight lasts only while an entry is hovered.
    hoveredCall.reset();
    if (!ImGui::BeginPopup(PopupId)) {
        // A closed popup drops its list. The return value also reports focus requests made
        // elsewhere, such as by warnings.
        popupCalls.clear();
        return focusRequested;
    }
    for (const auto& [call, label] : popupEntries(workload)) {
        const bool chosen = ImGui::Selectable(label.c_str());
        if (ImGui::IsItemHovered()) {
            highlightDrawCall(workload, call);
            hoveredCall = call;
        }
        if (chosen) {
            focusedCall = call;
            selectedLoadOperation = -1;
            selectedTile = -1;
            focusRequested = true;
            ImGui::CloseCurrentPopup();
            // The loop stops at the chosen entry, so later entries are not drawn in the closing
            // frame.
            break;
        }
    }
    ImGui::EndPopup();
    return focusRequested;
}

} // namespace Vesk
