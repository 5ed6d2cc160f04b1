// The debugger's tree: the VI registers, then framebuffer pairs with their
// operation lists, projections and game calls. While a focus is requested
// every node's open state is forced so that only the focused path is open.

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "vesk_app/vesk_workload.h"
#include "vesk_debugger_tree.h"
#include "vesk_tools/vesk_render_state_text.h"

namespace Vesk {

namespace {

// Extracts count bits starting at bit first. Example: bits(0x00ABCD12, 8, 8) shifts right by 8 to
// 0x00ABCD and masks with 0xFF, giving 0xCD. Callers here pass counts from 1 to 12, so the shift
// in the mask stays below 32.
uint32_t bits(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1u); }

// Splits a burst-style register into bits 0–7, 8–15, 16–19 and 20–29; bits 30 and 31 are not
// shown.
void drawBurst(uint32_t burst) {
    ImGui::Indent();
    ImGui::Text("H Sync Width: %u", bits(burst, 0, 8));
    ImGui::Text("Color Width: %u", bits(burst, 8, 8));
    ImGui::Text("V Sync Width: %u", bits(burst, 16, 4));
    ImGui::Text("Color Start: %u", bits(burst, 20, 10));
    ImGui::Unindent();
}

// Start is taken from bits 16–25 and end from bits 0–9. Example: 0x006C02EC gives start 0x6C = 108
// and end 0x2EC = 748. Each label is a printf format that must take exactly one unsigned.
void drawRegion(const char* startLabel, const char* endLabel, uint32_t region) {
    ImGui::Indent();
    ImGui::Text(startLabel, bits(region, 16, 10));
    ImGui::Text(endLabel, bits(region, 0, 10));
    ImGui::Unindent();
}

// Puts label and name on one row; TextUnformatted shows a '%' in either text literally.
void drawLabelAndName(const char* label, const std::string& name) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextUnformatted(name.c_str());
}

// format must take four values, in the order ulx, uly, lrx, lry.
void drawRect(const char* format, const FixedRect& rect) { ImGui::Text(format, rect.ulx, rect.uly, rect.lrx, rect.lry); }

// Masking to two bits keeps any input inside the four-entry table; for example 6 & 3 = 2 gives
// "16_BIT".
const char* pixelTypeName(uint32_t type) {
    static const char* const names[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    return names[type & 3];
}

// Masking to two bits keeps any input inside the table; mode 3, and any value ending in binary 11,
// shows "Unknown".
const char* antiAliasingName(uint32_t mode) {
    static const char* const names[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    return names[mode & 3];
}

// Called right after an "Operation #i" node opens, so SameLine puts the type name beside that
// label. The switch then prints the fields of the member that matches the type. A type outside the
// three cases prints only its name.
void drawOperation(const FramebufferOperation& operation) {
    ImGui::SameLine();
    ImGui::TextUnformatted(FramebufferOperation::typeName(operation.type));
    switch (operation.type) {
    case FramebufferOperation::Type::WriteChanges:
        ImGui::Text("Address: 0x%08X", operation.writeChanges.address);
        ImGui::Text("Tile ID: %llu", (unsigned long long)operation.writeChanges.id);
        break;
    case FramebufferOperation::Type::CreateTileCopy: {
        const FramebufferOperation::CreateTileCopy& copy = operation.createTileCopy;
        ImGui::Text("Address (Operation): 0x%08X", copy.address);
        ImGui::Text("Tile ID: %llu", (unsigned long long)copy.id);
        ImGui::Text("Address (Tile): 0x%08X", copy.tile.address);
        ImGui::Text("Left: %u", copy.tile.left);
        ImGui::Text("Top: %u", copy.tile.top);
        ImGui::Text("Right: %u", copy.tile.right);
        ImGui::Text("Bottom: %u", copy.tile.bottom);
        drawLabelAndName("Pixel Size:", pixelSizeName(copy.tile.siz));
        drawLabelAndName("Pixel Format:", imageFormatName(copy.tile.fmt));
        break;
    }
    // Shows both the source and the destination tile, plus the per-axis texel shift and mask
    // pairs.
    case FramebufferOperation::Type::ReinterpretTile: {
        const FramebufferOperation::ReinterpretTile& tile = operation.reinterpretTile;
        ImGui::Text("Source Tile ID: %llu", (unsigned long long)tile.srcId);
        drawLabelAndName("Source Pixel Size:", pixelSizeName(tile.srcSiz));
        drawLabelAndName("Source Pixel Format:", imageFormatName(tile.srcFmt));
        ImGui::Text("Destination Tile ID: %llu", (unsigned long long)tile.dstId);
        drawLabelAndName("Destination Pixel Size:", pixelSizeName(tile.dstSiz));
        drawLabelAndName("Destination Pixel Format:", imageFormatName(tile.dstFmt));
        ImGui::Text("UL Scale S: %d", int(tile.ulScaleS));
        ImGui::Text("UL Scale T: %d", int(tile.ulScaleT));
        ImGui::Text("Texel Shift: %u %u", tile.texelShift[0], tile.texelShift[1]);
        ImGui::Text("Texel Mask: 0x%X 0x%X", tile.texelMask[0], tile.texelMask[1]);
        ImGui::Text("TLUT Hash: 0x%016llx", (unsigned long long)tile.tlutHash);
        break;
    }
    }
}

// An empty list draws no node at all. The outer TreePop runs only when TreeNode returned true, and
// each child's TreePop only when that child opened, which keeps ImGui's tree stack balanced.
void drawOperationList(const char* label, const std::vector<FramebufferOperation>& operations) {
    if (operations.empty() || !ImGui::TreeNode(label)) {
        return;
    }
    for (size_t i = 0; i < operations.size(); i++) {
        // The index in the label gives every child a distinct ID within the parent node.
        if (ImGui::TreeNode(("Operation #" + std::to_string(i)).c_str())) {
            drawOperation(operations[i]);
            ImGui::TreePop();
        }
    }
    ImGui::TreePop();
}

// The viewport's edges at its clip ratios, in 10.2, smaller edge first.
FixedRect viewportClipRect(const interop::RSPViewport& viewport, const int16_t* ratios) {
    // Each edge is translate minus scale times ratio, times 4 and rounded. Example: translate 160
    // and scale 160 give (160 + 160) * 4 = 1280 for ratio -1, and 0 for ratio 1.
    const auto edge = [](float translate, float scale, int16_t ratio) {
        return int32_t(std::lround((translate - scale * float(ratio)) * 4.0f));
    };
    // The ratios are laid out as x0, y0, x1, y1.
    const int32_t x0 = edge(viewport.translate.x, viewport.scale.x, ratios[0]);
    const int32_t y0 = edge(viewport.translate.y, viewport.scale.y, ratios[1]);
    const int32_t x1 = edge(viewport.translate.x, viewport.scale.x, ratios[2]);
    const int32_t y1 = edge(viewport.translate.y, viewport.scale.y, ratios[3]);
    // Ordering each axis keeps the upper-left corner below the lower-right one even when scale is
    // negative. For example x0 = 1280 and x1 = 0 become ulx 0 and lrx 1280.
    return FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

// Draws nothing unless viewport t exists and all four of its clip ratios do. The ratios are stored
// four per viewport, so t = 2 reads entries 8 to 11 and needs at least 12.
void drawViewport(const DrawData& data, uint32_t t) {
    // The size_t cast lets t * 4 + 4 be computed without 32-bit wraparound.
    if (t >= data.rspViewportVector.size() || size_t(t) * 4 + 4 > data.viewportClipRatios.size()) {
        return;
    }
    const interop::RSPViewport& viewport = data.rspViewportVector[t];
    const int16_t* ratios = &data.viewportClipRatios[size_t(t) * 4];
    ImGui::NewLine();
    ImGui::Text("Viewport Scale: %f %f %f", viewport.scale.x, viewport.scale.y, viewport.scale.z);
    ImGui::Text("Viewport Translate: %f %f %f", viewport.translate.x, viewport.translate.y, viewport.translate.z);
    ImGui::Text("Viewport Clip Ratios: %d %d %d %d", ratios[0], ratios[1], ratios[2], ratios[3]);
    drawRect("Viewport Rect: %d %d %d %d", viewportClipRect(viewport, ratios));
}

// The group is looked up in two steps: viewProjTransformGroups[t] picks an entry of
// transformGroups. Both indices are checked, so a missing entry leaves only the heading. Each
// matrix block prints its heading even when t is past the end of that vector.
void drawTransforms(const DrawData& data, uint32_t t) {
    ImGui::NewLine();
    ImGui::TextUnformatted("Matrix group:");
    if (t < data.viewProjTransformGroups.size() && data.viewProjTransformGroups[t] < data.transformGroups.size()) {
        drawTransformGroupLine(data.transformGroups[data.viewProjTransformGroups[t]]);
    }
    ImGui::NewLine();
    // The blocks hold pointers, so the three matrix vectors are not copied.
    const std::pair<const char*, const std::vector<interop::float4x4>*> blocks[] = {
        {"View (estimate):", &data.viewTransforms},
        {"Projection (estimate):", &data.projTransforms},
        {"Merged projection (RSP):", &data.viewProjTransforms},
    };
    for (const auto& [label, matrices] : blocks) {
        ImGui::TextUnformatted(label);
        if (t < matrices->size()) {
            drawMatrixRows((*matrices)[t]);
        }
        ImGui::NewLine();
    }
}

} // namespace

// Highlights each game call of projection j in pair p through the inspector's draw-call highlight.
// Neither index is checked here, so callers pass p below fbPairCount and j below that pair's
// projectionCount.
void highlightProjection(WorkloadSlot& workload, uint32_t p, uint32_t j) {
    for (uint32_t k = 0; k < workload.fbPairs[p].projections[j].gameCallCount; k++) {
        DebuggerInspector::highlightDrawCall(workload, {p, j, k});
    }
}

void drawTransformGroupLine(const TransformGroup& group) {
    // The arguments follow the format's field order; each %u must line up with its setting.
    ImGui::Text("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u "
                "EDIT %u)",
                group.matrixId, group.positionInterpolation, group.rotationInterpolation, group.scaleInterpolation,
                group.skewInterpolation, group.perspectiveInterpolation, group.vertexInterpolation,
                group.texcoordInterpolation, group.tileInterpolation, group.lookAtInterpolation, group.ordering,
                group.aspectRatio, group.editable);
}

// Indexes matrix[row][col], so each printed line is one stored row.
void drawMatrixRows(const hlsl::float4x4& matrix) {
    for (int row = 0; row < 4; row++) {
        ImGui::Text("%f %f %f %f", matrix[row][0], matrix[row][1], matrix[row][2], matrix[row][3]);
    }
}

// Most fields are decoded from packed registers with bits, and the Indent and Unindent calls must
// balance: one outer pair, plus one pair per section. Example status 0x3202: bits 0–1 = 2 gives
// "16_BIT", bits 8–9 = 2 gives "RESAMP_ONLY", and bits 12–15 give pixel advance 3.
void DebuggerInspector::drawVI(const VI& vi) {
    ImGui::Indent();
    ImGui::TextUnformatted("Status:");
    ImGui::Indent();
    ImGui::TextUnformatted("Type:");
    ImGui::SameLine();
    ImGui::TextUnformatted(pixelTypeName(bits(vi.status, 0, 2)));
    ImGui::Text("Gamma Dither Enable: %u", bits(vi.status, 2, 1));
    ImGui::Text("Gamma Correction Enable: %u", bits(vi.status, 3, 1));
    ImGui::Text("Divot Enable: %u", bits(vi.status, 4, 1));
    ImGui::Text("V Bus Clock Enable: %u", bits(vi.status, 5, 1));
    ImGui::Text("Serrate: %u", bits(vi.status, 6, 1));
    ImGui::Text("Test Mode: %u", bits(vi.status, 7, 1));
    ImGui::TextUnformatted("Anti-Aliasing Mode:");
    ImGui::SameLine();
    ImGui::TextUnformatted(antiAliasingName(bits(vi.status, 8, 2)));
    ImGui::Text("Reserved: %u", bits(vi.status, 10, 1));
    ImGui::Text("Diagnostics: %u", bits(vi.status, 11, 1));
    ImGui::Text("Pixel Advance: %u", bits(vi.status, 12, 4));
    ImGui::Text("Dither Filter: %u", bits(vi.status, 16, 1));
    ImGui::Unindent();
    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.intr);
    ImGui::Text("V Current Line: %u", vi.vCurrentLine);
    ImGui::TextUnformatted("Burst:");
    drawBurst(vi.burst);
    ImGui::Text("V Sync: %u", vi.vSync);
    ImGui::TextUnformatted("H Sync:");
    ImGui::Indent();
    ImGui::Text("H Sync: %u", bits(vi.hSync, 0, 12));
    ImGui::Text("Leap: %u", bits(vi.hSync, 16, 5));
    ImGui::Unindent();
    ImGui::TextUnformatted("Leap:");
    ImGui::Indent();
    // Leap A is read from the upper half of the register and Leap B from the lower half, 12 bits
    // each.
    ImGui::Text("Leap A: %u", bits(vi.leap, 16, 12));
    ImGui::Text("Leap B: %u", bits(vi.leap, 0, 12));
    ImGui::Unindent();
    ImGui::TextUnformatted("H Region:");
    drawRegion("H Start: %u", "H End: %u", vi.hStart);
    ImGui::TextUnformatted("V Region:");
    drawRegion("V Start: %u", "V End: %u", vi.vStart);
    ImGui::TextUnformatted("V Burst:");
    drawBurst(vi.vBurst);
    ImGui::TextUnformatted("X Transform:");
    ImGui::Indent();
    ImGui::Text("X Scale: %f", vi.xScaleFloat());
    ImGui::Text("X Offset: %f", vi.xOffsetFloat());
    ImGui::Unindent();
    ImGui::TextUnformatted("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", vi.yScaleFloat());
    ImGui::Text("Y Offset: %f", vi.yOffsetFloat());
    ImGui::Unindent();
    ImGui::Unindent();
}

// Each pair's ID is scoped by PushID(p), so identical labels in different pairs do not clash.
// While a focus is requested, every header is explicitly set open or closed, so only the focused
// pair opens. Hovering a closed header highlights all its projections' calls. An open header
// passes its hover state down to drawProjectionTree. Both exits from the loop body pop the ID
// pushed here.
void DebuggerInspector::drawPairTree(TreeContext& context) {
    WorkloadSlot& workload = context.workload;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        ImGui::PushID(int(p));
        // True only for the focused pair, and only while a focus is requested.
        const bool forced = focusRequested && p == focusedCall.framebufferPairIndex;
        if (focusRequested) {
            ImGui::SetNextItemOpen(forced);
        }
        const bool open = ImGui::CollapsingHeader(framebufferPairName(p).c_str());
        const bool hovered = ImGui::IsItemHovered();
        // The closed path pops the ID before continue, so the ID stack stays balanced.
        if (!open) {
            for (uint32_t j = 0; hovered && j < pair.projectionCount; j++) {
                highlightProjection(workload, p, j);
            }
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
        ImGui::Text("Display List Counter: %llu", (unsigned long long)pair.displayListCounter);
        ImGui::TextUnformatted("Flush Reason:");
        ImGui::SameLine();
        ImGui::TextUnformatted(FramebufferPair::flushReasonText(pair.flushReason));
        ImGui::NewLine();
        ImGui::TextUnformatted("Color:");
        ImGui::Indent();
        ImGui::Text("Address: %u / 0x%X", pair.colorImage.address, pair.colorImage.address);
        drawLabelAndName("Color format:", imageFormatName(pair.colorImage.fmt));
        drawLabelAndName("Pixel size:", pixelSizeName(pair.colorImage.siz));
        ImGui::Text("Width: %u", unsigned(pair.colorImage.width));
        ImGui::Unindent();
        ImGui::TextUnformatted("Depth:");
        ImGui::Indent();
        ImGui::Text("Address: %u / 0x%X", pair.depthImage.address, pair.depthImage.address);
        ImGui::Text("Read: %d", int(pair.depthRead));
        ImGui::Text("Write: %d", int(pair.depthWrite));
        ImGui::Unindent();
        drawRect("Draw Color Area: %d %d %d %d", pair.drawColorRect);
        drawRect("Draw Depth Area: %d %d %d %d", pair.drawDepthRect);
        ImGui::NewLine();
        drawOperationList("Framebuffer Operations(Start)", pair.startFbOperations);
        drawOperationList("Framebuffer Operations(End)", pair.endFbOperations);
        // Passing hovered makes a hover on the pair header highlight every call below it.
        drawProjectionTree(context, p, hovered, forced);
        ImGui::Unindent();
        ImGui::PopID();
    }
}

// Works like drawPairTree one level down. A projection is forced open only when its pair was
// forced and j is the focused projection. A call is forced only when its projection was, and k is
// the focused call. A hover on the pair header or on a projection header highlights that
// projection's calls, so one hover covers the whole subtree.
void DebuggerInspector::drawProjectionTree(TreeContext& context, uint32_t p, bool pairHovered, bool pairForced) {
    WorkloadSlot& workload = context.workload;
    FramebufferPair& pair = workload.fbPairs[p];
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        Projection& projection = pair.projections[j];
        ImGui::PushID(int(j));
        const bool forced = pairForced && j == focusedCall.projectionIndex;
        if (focusRequested) {
            ImGui::SetNextItemOpen(forced);
        }
        const bool open = ImGui::CollapsingHeader(projectionName(workload, p, j).c_str());
        const bool hovered = pairHovered || ImGui::IsItemHovered();
        if (!open) {
            if (hovered) {
                highlightProjection(workload, p, j);
            }
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        drawRect("Scissor: %d %d %d %d", projection.scissorRect);
        ImGui::NewLine();
        // Viewport and transform sections appear only for projections that use a viewport.
        // transformsIndex selects the entries in the per-projection vectors, and both helpers
        // check its range.
        if (projection.usesViewport()) {
            drawViewport(workload.data, projection.transformsIndex);
            drawTransforms(workload.data, projection.transformsIndex);
        }
        for (uint32_t k = 0; k < projection.gameCallCount; k++) {
            ImGui::PushID(int(k));
            const bool callForced = forced && k == focusedCall.callIndex;
            if (focusRequested) {
                ImGui::SetNextItemOpen(callForced);
            }
            const bool callOpen = ImGui::CollapsingHeader(("Call #" + std::to_string(k)).c_str());
            // Scrolls the focused call's header to the top of the window. This repeats on every
            // frame in which callForced holds, that is, for as long as the focus is requested.
            if (callForced) {
                ImGui::SetScrollHereY(0.0f);
            }
            // A call is highlighted when any enclosing header or its own header is hovered, open
            // or closed.
            if (hovered || ImGui::IsItemHovered()) {
                highlightDrawCall(workload, {p, j, k});
            }
            if (callOpen) {
                ImGui::Indent();
                drawCallView(context, p, j, k);
                ImGui::Unindent();
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }
}

} // namespace Vesk
