// The innermost level of the debugger's tree: every value the front end
// recorded for one game call. Every range shown is the call's own range within
// the workload's arrays, checked against the arrays' sizes.

#include <imgui.h>

#include "vesk_app/vesk_workload.h"
#include "vesk_base/vesk_color_converter.h"
#include "vesk_debugger_tree.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_tools/vesk_render_state_text.h"

namespace Vesk {

namespace {

// Compared with the colour image's pixel size in drawColors: at this size the fill colour is read
// as 32-bit RGBA, otherwise only its low 16 bits are read as 16-bit RGBA.
constexpr uint32_t PixelSize32 = 3;

void drawLabelAndName(const char* label, const std::string& name) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextUnformatted(name.c_str());
}

void drawTileCoordinates(uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    // The coordinates have two fraction bits and are also shown divided by 4, so a raw 10 reads as
    // 2.50.
    ImGui::Text("Upper left S %u (%0.2f)", uls, uls / 4.0f);
    ImGui::Text("Upper left T %u (%0.2f)", ult, ult / 4.0f);
    ImGui::Text("Lower right S %u (%0.2f)", lrs, lrs / 4.0f);
    ImGui::Text("Lower right T %u (%0.2f)", lrt, lrt / 4.0f);
}

// The descriptor lines shared by load operations and texture tiles.
void drawLoadTileLines(const LoadTile& tile) {
    drawLabelAndName("Addressing S", textureAddressingName(tile.cms));
    drawLabelAndName("Addressing T", textureAddressingName(tile.cmt));
    ImGui::Text("Mask S %u", unsigned(tile.masks));
    ImGui::Text("Mask T %u", unsigned(tile.maskt));
    ImGui::Text("Shift S %u", unsigned(tile.shifts));
    ImGui::Text("Shift T %u", unsigned(tile.shiftt));
    drawTileCoordinates(tile.uls, tile.ult, tile.lrs, tile.lrt);
    drawLabelAndName("Color format:", imageFormatName(tile.fmt));
    drawLabelAndName("Pixel size:", pixelSizeName(tile.siz));
    ImGui::Text("Line %u", unsigned(tile.line));
    ImGui::Text("TMEM %u", unsigned(tile.tmem));
    ImGui::Text("Palette %u", unsigned(tile.palette));
}

void drawLoadOperation(const LoadOperation& operation) {
    ImGui::TextUnformatted("Texture");
    ImGui::Indent();
    ImGui::Text("Address: 0x%08X", operation.texture.address);
    drawLabelAndName("Color format:", imageFormatName(operation.texture.fmt));
    drawLabelAndName("Pixel size:", pixelSizeName(operation.texture.siz));
    ImGui::Text("Width: %u", unsigned(operation.texture.width));
    ImGui::Unindent();
    ImGui::TextUnformatted("Tile");
    ImGui::Indent();
    drawLoadTileLines(operation.tile);
    ImGui::Unindent();
    ImGui::TextUnformatted("Operation");
    ImGui::Indent();
    static const char* const typeNames[] = {"Tile", "Block", "TLUT"};
    const uint32_t type = uint32_t(operation.type);
    // Types past the three in the table show as "Unknown" instead of being used to index the
    // table.
    drawLabelAndName("Type:", type < 3 ? typeNames[type] : "Unknown");
    ImGui::Text("Tile #%u", unsigned(operation.tileIndex));
    // For block loads the fourth value is DXT rather than a lower-right T, so it is shown raw and
    // unscaled.
    if (operation.type == LoadOperation::Type::Block) {
        ImGui::Text("Upper left S %u (%0.2f)", unsigned(operation.uls), operation.uls / 4.0f);
        ImGui::Text("Upper left T %u (%0.2f)", unsigned(operation.ult), operation.ult / 4.0f);
        ImGui::Text("Lower right S %u (%0.2f)", unsigned(operation.lrs), operation.lrs / 4.0f);
        ImGui::Text("DXT %u", unsigned(operation.lrt));
    } else {
        drawTileCoordinates(operation.uls, operation.ult, operation.lrs, operation.lrt);
    }
    ImGui::Unindent();
}

void drawColor(const char* format, const float* c) { ImGui::Text(format, c[0], c[1], c[2], c[3]); }

void drawVertexContents(const DrawData& data, const DrawCall& call, uint32_t faceIndicesStart) {
    ImGui::Text("Face Indices Start: %u", faceIndicesStart);
    if (ImGui::TreeNode("Vertex contents")) {
        // Worked out in 64 bits so that start plus three indices per triangle cannot wrap: start
        // 30 with 2 triangles covers indices 30 to 35. The loop also stops at the end of
        // faceIndices.
        const uint64_t end = uint64_t(faceIndicesStart) + uint64_t(call.triangleCount) * 3;
        for (uint64_t i = faceIndicesStart; i < end && i < data.faceIndices.size(); i++) {
            const uint32_t v = data.faceIndices[i];
            // A vertex index beyond any of the per-vertex arrays skips only that entry, and the
            // rest of the list is still shown.
            if (v >= data.pos.size() || v >= data.tc.size() || v >= data.normCol.size() ||
                v >= data.viewProjIndices.size() || v >= data.worldIndices.size() || v >= data.fogIndices.size() ||
                v >= data.lightIndices.size() || v >= data.lightCounts.size() || v >= data.lookAtIndices.size() ||
                v >= data.posTransformed.size() || v >= data.posScreen.size()) {
                continue;
            }
            const interop::float3& pos = data.pos[v];
            const interop::float2& tc = data.tc[v];
            const std::array<uint8_t, 4>& nc = data.normCol[v];
            const interop::float4& tf = data.posTransformed[v];
            const interop::float4& scr = data.posScreen[v];
            ImGui::Text("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u "
                        "FOG %u LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                        uint32_t(i), v, pos.x, pos.y, pos.z, tc.x, tc.y, nc[0], nc[1], nc[2], nc[3],
                        unsigned(data.viewProjIndices[v]), unsigned(data.worldIndices[v]),
                        unsigned(data.fogIndices[v]), unsigned(data.lightIndices[v]), unsigned(data.lightCounts[v]),
                        unsigned(data.lookAtIndices[v]), tf.x, tf.y, tf.z, tf.w, scr.x, scr.y, scr.z);
        }
        ImGui::TreePop();
    }
}

void drawModelMatrix(const DrawData& data, const char* name, uint32_t matrix) {
    // An out-of-range matrix index draws nothing, labels included.
    if (matrix >= data.worldTransforms.size()) {
        return;
    }
    // A missing address entry is shown as 0 instead of ending the section.
    const auto entry = [matrix](const std::vector<uint32_t>& list) { return matrix < list.size() ? list[matrix] : 0u; };
    ImGui::Text("%s matrix segmented address: 0x%08X", name, entry(data.worldTransformSegmentedAddresses));
    ImGui::Text("%s matrix physical address: 0x%08X", name, entry(data.worldTransformPhysicalAddresses));
    ImGui::Text("%s matrix group:", name);
    // The group line needs both the call's group entry and the group it names to be in range.
    if (matrix < data.worldTransformGroups.size() && data.worldTransformGroups[matrix] < data.transformGroups.size()) {
        drawTransformGroupLine(data.transformGroups[data.worldTransformGroups[matrix]]);
    }
    ImGui::Text("%s matrix:", name);
    drawMatrixRows(data.worldTransforms[matrix]);
}

void drawModelMatrices(const DrawData& data, const DrawCall& call) {
    if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", unsigned(call.minModelMatrix),
                        unsigned(call.maxModelMatrix))) {
        drawModelMatrix(data, "Min", call.minModelMatrix);
        drawModelMatrix(data, "Max", call.maxModelMatrix);
        ImGui::TreePop();
    }
    ImGui::NewLine();
}

void drawRawTriangles(const DrawData& data, const DrawCall& call, uint32_t rawVertexStart) {
    if (!ImGui::TreeNode("Triangle contents")) {
        return;
    }
    const uint64_t end = uint64_t(rawVertexStart) + uint64_t(call.triangleCount) * 3;
    // Each raw vertex has 4 position floats, 2 texcoord floats and 4 colour floats. Vertex 5, for
    // example, needs at least 24 positions, 12 texcoords and 24 colours.
    for (uint64_t v = rawVertexStart; v < end; v++) {
        if ((v + 1) * 4 > data.rawPositions.size() || (v + 1) * 2 > data.rawTexcoords.size() ||
            (v + 1) * 4 > data.rawColors.size()) {
            // The list ends at the first vertex that would read past any of the raw arrays.
            break;
        }
        const float* p = &data.rawPositions[v * 4];
        const float* t = &data.rawTexcoords[v * 2];
        const float* c = &data.rawColors[v * 4];
        ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(v), p[0],
                    p[1], p[2], p[3], t[0], t[1], c[0], c[1], c[2], c[3]);
    }
    ImGui::TreePop();
}

void drawColors(const DrawCall& call, const FramebufferPair& pair) {
    drawColor("Prim color: %f %f %f %f", call.primColor);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", call.primLOD[0], call.primLOD[1]);
    ImGui::Text("Prim depth (Z/DZ): %f %f", call.primDepth[0], call.primDepth[1]);
    drawColor("Env color: %f %f %f %f", call.envColor);
    drawColor("Fog color: %f %f %f %f", call.fogColor);
    // The fill colour is packed according to the pixel size of the target colour image, so the
    // same value decodes differently for 32-bit and 16-bit targets.
    const hlsl::float4 fill = pair.colorImage.siz == PixelSize32
                                  ? ColorConverter::RGBA32::toRGBAF(call.fillColor)
                                  : ColorConverter::RGBA16::toRGBAF(uint16_t(call.fillColor & 0xFFFF));
    ImGui::Text("Fill color: %f %f %f %f", fill.x, fill.y, fill.z, fill.w);
    drawColor("Blend color: %f %f %f %f", call.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", call.convertK[0], call.convertK[1], call.convertK[2], call.convertK[3],
                call.convertK[4], call.convertK[5]);
    ImGui::Text("Key center: %f %f %f", call.keyCenter[0], call.keyCenter[1], call.keyCenter[2]);
    ImGui::Text("Key scale: %f %f %f", call.keyScale[0], call.keyScale[1], call.keyScale[2]);
    ImGui::Text("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
    ImGui::Text("Scissor Mode: %u", unsigned(call.scissorMode));
}

void drawRenderState(const DrawCall& call) {
    if (ImGui::TreeNode("Combine", "Combine: %u %u", call.combine.L, call.combine.H)) {
        // Both cycles are always listed, whatever cycle type the other mode selects.
        for (uint8_t cycle = 0; cycle < 2; cycle++) {
            ImGui::Text("Cycle #%u:", unsigned(cycle));
            ImGui::Indent();
            ImGui::Text("Color: %s", call.combine.cycleColorText(cycle).c_str());
            ImGui::Text("Alpha: %s", call.combine.cycleAlphaText(cycle).c_str());
            ImGui::Unindent();
        }
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Other mode low", "Other mode low: %u", call.otherMode.L)) {
        drawDescription(otherModeLowDescription(call.otherMode.L, call.otherMode.H));
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Other mode high", "Other mode high: %u", call.otherMode.H)) {
        drawDescription(otherModeHighDescription(call.otherMode.H));
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Geometry mode", "Geometry mode: %u", call.geometryMode)) {
        drawDescription(geometryModeDescription(call.geometryMode, call.cullBothMask, call.shadingSmoothMask));
        ImGui::TreePop();
    }
}

} // namespace

// p, j and k select the framebuffer pair, the projection and the game call. They are indexed
// without checks, so they must be valid for this workload.
void DebuggerInspector::drawCallView(TreeContext& context, uint32_t p, uint32_t j, uint32_t k) {
    WorkloadSlot& workload = context.workload;
    const DrawData& data = workload.data;
    const FramebufferPair& pair = workload.fbPairs[p];
    const Projection& projection = pair.projections[j];
    const GameCall& gameCall = projection.gameCalls[k];
    const DrawCall& call = gameCall.callDesc;

    if (ImGui::Button("Create draw call mod")) {
        // This only records the call's key and the request flag on the context, and no preset is
        // made here.
        context.newPresetKey = DrawCallKey::fromDrawCall(call, data);
        context.createPreset = true;
    }
    const DrawStatus status(call.drawStatus);
    if (status.isChanged()) {
        ImGui::TextUnformatted("Draw Attributes Changed");
        ImGui::Indent();
        // Lists each draw attribute whose changed bit is set in the call's status.
        for (uint32_t a = 0; a < uint32_t(DrawAttribute::Count); a++) {
            if (status.isChanged(DrawAttribute(a))) {
                ImGui::TextUnformatted(DrawCall::attributeName(DrawAttribute(a)).c_str());
            }
        }
        ImGui::Unindent();
    }
    if (projection.type == Projection::Type::Rectangle) {
        const FixedRect& r = call.rect;
        ImGui::NewLine();
        // Rectangle coordinates are in quarter pixels, so 40 shows as 10.00.
        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx / 4.0f,
                    r.uly / 4.0f, r.lrx / 4.0f, r.lry / 4.0f);
        // The raw 16 bits are shown, and the value is also divided by 1024 (10 fraction bits):
        // 1024 reads as 1.000000.
        ImGui::Text("Dsdx: %u (%0.6f)", unsigned(uint16_t(call.rectDsdx)), call.rectDsdx / 1024.0f);
        ImGui::Text("Dtdy: %u (%0.6f)", unsigned(uint16_t(call.rectDtdy)), call.rectDtdy / 1024.0f);
    }
    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", call.triangleCount);
    // Viewport projections have indexed, transformed vertices and model matrices, while the others
    // have only the raw triangle data.
    if (projection.usesViewport()) {
        drawVertexContents(data, call, gameCall.faceIndicesStart);
        drawModelMatrices(data, call);
    } else {
        drawRawTriangles(data, call, gameCall.rawVertexStart);
    }

    for (uint32_t i = 0; i < call.loadOperationsCount; i++) {
        // The call's ranges are offsets into the shared arrays. They are summed in 64 bits, and
        // the loop ends at the array's end.
        const uint64_t index = uint64_t(call.loadOperationsStart) + i;
        if (index >= data.loadOperations.size()) {
            break;
        }
        // The index is pushed as an ID so that nodes sharing the same ID string stay distinct.
        ImGui::PushID(int(i));
        // The selection is compared with the absolute array index, not with the call-local i shown
        // in the label.
        if (focusableNode("Load operation", "Load operation #%d:", i, int64_t(index) == selectedLoadOperation)) {
            drawLoadOperation(data.loadOperations[index]);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    for (uint32_t i = 0; i < call.tileCount; i++) {
        const uint64_t index = uint64_t(call.tileIndex) + i;
        if (index >= data.callTiles.size()) {
            break;
        }
        ImGui::PushID(int(i));
        if (focusableNode("Texture tile", "Texture tile #%d:", i, int64_t(index) == selectedTile)) {
            drawTextureTile(context, call, data.callTiles[index]);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    drawRenderState(call);
    drawColors(call, pair);
    drawShaderDumpControls(gameCall);
}

bool DebuggerInspector::focusableNode(const char* id, const char* labelFormat, uint32_t index, bool selected) {
    // While a focus is requested, every node is forced open or closed by whether it is selected,
    // so only the selected node ends up expanded.
    if (focusRequested) {
        ImGui::SetNextItemOpen(selected);
    }
    const bool open = ImGui::TreeNode(id, labelFormat, int(index));
    if (focusRequested && selected) {
        // Scrolls the selected node to the top of the view.
        ImGui::SetScrollHereY(0.0f);
    }
    return open;
}

void DebuggerInspector::drawTextureTile(TreeContext& context, const DrawCall& call, const DrawCallTile& tile) {
    drawLoadTileLines(tile.loadTile);
    ImGui::Text("Sample Width %u", unsigned(tile.sampleWidth));
    ImGui::Text("Sample Height %u", unsigned(tile.sampleHeight));
    // The texcoord range is shown only when max is at least min on both axes.
    if (tile.maxTexcoord[0] >= tile.minTexcoord[0] && tile.maxTexcoord[1] >= tile.minTexcoord[1]) {
        ImGui::Text("Min Texcoord: %d %d", tile.minTexcoord[0], tile.minTexcoord[1]);
        ImGui::Text("Max Texcoord: %d %d", tile.maxTexcoord[0], tile.maxTexcoord[1]);
    }
    // When tileCopyUsed is zero the field is a TMEM hash, used for replacement controls. Otherwise
    // it is a tile copy ID, looked up in the framebuffer manager, and nothing is shown when there
    // is no manager or no such copy.
    if (tile.tileCopyUsed == 0) {
        drawReplacementControls(context.textureCache, tile.tmemHashOrTileCopyId, tileReplacementShift(call));
    } else if (context.framebufferManager != nullptr) {
        const auto found = context.framebufferManager->tileCopies.find(tile.tmemHashOrTileCopyId);
        if (found != context.framebufferManager->tileCopies.end() &&
            ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu", (unsigned long long)tile.tmemHashOrTileCopyId)) {
            const FramebufferManager::TileCopy& copy = found->second;
            ImGui::Text("Address %u / 0x%X", copy.address, copy.address);
            ImGui::Text("Left %u", copy.left);
            ImGui::Text("Top %u", copy.top);
            ImGui::Text("Width %u", copy.width);
            ImGui::Text("Height %u", copy.height);
            ImGui::TreePop();
        }
    }
    // The dump controls are drawn for both kinds of tile.
    drawDumpControls(context, call, tile);
}

} // namespace Vesk
