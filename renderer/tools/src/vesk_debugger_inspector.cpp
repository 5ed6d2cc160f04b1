/*
 * Draws the debugger's inspector panel and recolours the workload's game calls while it does so.
 * Each frame, inspect holds the file-dialog results mutex and reads the pause, framebuffer and
 * draw-call limit controls into debuggerRenderer. It then calls tintAndCount to set every game
 * call's overrideColor and gather the frame stats. After that it draws the free camera toggle, the
 * VI, warnings, sprite commands and draw data lists, and finally the pair tree. Selecting a
 * warning or hovering a sprite command changes focusedCall, the selections or the highlighted
 * calls, which the tree drawn later in the same frame can see. focusRequested is cleared only at
 * the end of inspect.
 */
#include "vesk_tools/vesk_debugger_inspector.h"

#include <SDL2/SDL_scancode.h>
#include <imgui.h>

#include <algorithm>

#include "vesk_app/vesk_workload.h"
#include "vesk_base/vesk_color_converter.h"
#include "vesk_base/vesk_matrix.h"
#include "vesk_debugger_tree.h"

namespace Vesk {

namespace {

// Every tint has alpha 0.5, so it blends with the call's own colour rather than hiding it.
uint32_t tint(float r, float g, float b) { return ColorConverter::RGBA32::toRGBA(hlsl::float4{r, g, b, 0.5f}); }

// A colour that stays the same for the same seed from frame to frame.
uint32_t randomTint(uint32_t seed, bool noId) {
    const float r1 = pseudoRandom(seed);
    const float r2 = pseudoRandom(seed);
    // Calls without an id get a blue-leaning colour and calls with one get a red-leaning colour.
    // With r1 = r2 = 0.5 that is (0, 0.125, 0.625) against (0.625, 0.125, 0).
    return noId ? tint(0.0f, 0.25f * r1, 0.25f + 0.75f * r2) : tint(0.25f + 0.75f * r1, 0.25f * r2, 0.0f);
}

// Grey means the call uses no tiles, green that all its tiles use a native sampler, blue that only
// some do, and red that none do. A tile index past the end of rdpTiles counts as not native, so
// for 3 tiles with 2 native the result is blue.
uint32_t nativeSamplerTint(const DrawData& data, const DrawCall& call) {
    if (call.tileCount == 0) {
        return tint(0.25f, 0.25f, 0.25f);
    }
    uint32_t native = 0;
    for (uint32_t t = 0; t < call.tileCount; t++) {
        const uint32_t index = call.tileIndex + t;
        if (index < data.rdpTiles.size() && data.rdpTiles[index].nativeSampler != 0) {
            native++;
        }
    }
    if (native == call.tileCount) {
        return tint(0.25f, 0.75f, 0.25f);
    }
    return native > 0 ? tint(0.25f, 0.25f, 0.75f) : tint(0.75f, 0.25f, 0.25f);
}

// The call's minModelMatrix picks a world transform group, and that entry picks a transform group.
// If either index is out of range the result is 0, which leaves the call untinted.
uint32_t transformGroupTint(const DrawData& data, const DrawCall& call) {
    const uint32_t matrix = call.minModelMatrix;
    if (matrix >= data.worldTransformGroups.size() ||
        data.worldTransformGroups[matrix] >= data.transformGroups.size()) {
        return 0;
    }
    const uint32_t id = data.transformGroups[data.worldTransformGroups[matrix]].matrixId;
    if (id == 0) {
        return tint(0.25f, 0.25f, 0.25f);
    }
    // An id of 0 is grey. The all-ones id is seeded by the matrix index, and any other id by the
    // id itself, so calls that share an id keep one colour from frame to frame.
    return id == 0xFFFFFFFFu ? randomTint(matrix, true) : randomTint(id, false);
}

// The list of a kind of draw data, each entry on its own line under a header.
template <typename T, typename Line>
void drawListHeader(const char* header, const std::vector<T>& list, Line line) {
    // CollapsingHeader returns whether the header is open, so the lines are drawn only while it is
    // expanded. An empty list draws no header at all.
    if (list.empty() || !ImGui::CollapsingHeader(header)) {
        return;
    }
    for (size_t i = 0; i < list.size(); i++) {
        line(i, list[i]);
    }
}

} // namespace

// Orders indices by pair, then projection, then call, which lets CallIndices act as a std::set key
// during picking.
bool DebuggerInspector::CallIndices::operator<(const CallIndices& other) const {
    if (framebufferPairIndex != other.framebufferPairIndex) return framebufferPairIndex < other.framebufferPairIndex;
    if (projectionIndex != other.projectionIndex) return projectionIndex < other.projectionIndex;
    return callIndex < other.callIndex;
}

uint32_t DebuggerInspector::highlightTint() {
    return ColorConverter::RGBA32::toRGBA(hlsl::float4{1.0f, 0.0f, 1.0f, 0.5f});
}

DebuggerInspector::DebuggerInspector() {
    camera.invViewMatrix = hlsl::float4x4();
    camera.projMatrix = hlsl::float4x4();
}

std::string DebuggerInspector::framebufferPairName(uint32_t pairIndex) {
    return "Framebuffers #" + std::to_string(pairIndex);
}

std::string DebuggerInspector::projectionName(const WorkloadSlot& workload, uint32_t pairIndex,
                                              uint32_t projectionIndex) {
    const Projection& projection = workload.fbPairs[pairIndex].projections[projectionIndex];
    return std::string(Projection::typeName(projection.type)) + " #" + std::to_string(projectionIndex);
}

// There is no bounds check, so the caller must pass indices that exist in this workload.
// tintAndCount skips the call held in hoveredCall, so a highlight on that call is not overwritten.
void DebuggerInspector::highlightDrawCall(WorkloadSlot& workload, CallIndices call) {
    workload.fbPairs[call.framebufferPairIndex]
        .projections[call.projectionIndex]
        .gameCalls[call.callIndex]
        .overrideColor = highlightTint();
}

// Copies the view and projection matrices of the projection's transforms entry and derives near
// plane, far plane and FOV from the projection matrix. The camera therefore starts exactly where
// the game's camera was.
void DebuggerInspector::enableFreeCamera(const WorkloadSlot& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    const uint32_t t = workload.fbPairs[pairIndex].projections[projectionIndex].transformsIndex;
    const DrawData& data = workload.data;
    camera.enabled = true;
    camera.sceneIndex = 0;
    camera.viewMatrix = data.viewTransforms[t];
    camera.invViewMatrix = hlsl::inverse(camera.viewMatrix);
    camera.projMatrix = data.projTransforms[t];
    camera.nearPlane = nearPlaneFromProj(camera.projMatrix);
    camera.farPlane = farPlaneFromProj(camera.projMatrix);
    camera.fov = fovFromProj(camera.projMatrix);
}

// The break ends only the inner loop. Each pair that has a perspective projection re-enables the
// camera, so the last such pair decides the camera. If there is none, the camera keeps its
// previous matrices.
void DebuggerInspector::startFreeCamera(const WorkloadSlot& workload) {
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            if (pair.projections[j].type == Projection::Type::Perspective) {
                enableFreeCamera(workload, p, j);
                break;
            }
        }
    }
}

// A call's triangles are counted before the hovered-call skip, so the hovered call still counts in
// the stats.
DebuggerInspector::FrameStats DebuggerInspector::tintAndCount(WorkloadSlot& workload) {
    FrameStats stats;
    const DrawData& data = workload.data;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        // When the framebuffer limit names this pair, the debugger shows this pair's depth or
        // colour image. A limit of -1 never matches, so the address keeps its earlier value.
        if (int32_t(p) == debuggerRenderer.framebufferPairLimit) {
            debuggerRenderer.framebufferAddress =
                debuggerRenderer.viewDepth ? pair.depthImage.address : pair.colorImage.address;
        }
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            stats.drawCalls += projection.gameCallCount;
            const bool usesViewport = projection.usesViewport();
            for (uint32_t k = 0; k < projection.gameCallCount; k++) {
                GameCall& call = projection.gameCalls[k];
                stats.triangles += call.callDesc.triangleCount;
                if (hoveredCall == CallIndices{p, j, k}) {
                    continue;
                }
                // Native samplers take priority over transform groups. Transform-group tints apply
                // only to projections that use the viewport. The final branch clears any tint left
                // from an earlier frame.
                if (viewNativeSamplers) {
                    call.overrideColor = nativeSamplerTint(data, call.callDesc);
                } else if (viewTransformGroups && usesViewport) {
                    call.overrideColor = transformGroupTint(data, call.callDesc);
                } else {
                    call.overrideColor = 0;
                }
            }
        }
        // Each pair that needs a sync counts once, and so does the last pair. Three pairs with
        // only pair 0 flagged give 2.
        if (pair.syncRequired || p + 1 == workload.fbPairCount) {
            stats.rdramSynchronizations++;
        }
    }
    return stats;
}

void DebuggerInspector::inspect(RenderWorker*, const VI& vi, WorkloadSlot& workload,
                                FramebufferManager* framebufferManager, TextureCache* textureCache,
                                DrawCallKey& newPresetKey, bool& createPreset) {
    // Dialog callbacks wait until the debugger is drawn.
    std::lock_guard lock(fileDialogResults->mutex);
    createPreset = false;
    ImGui::BeginChild("##debugger");

    // Passing true to IsKeyPressed enables key repeat, so holding F4 keeps toggling the pause.
    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) {
        paused = !paused;
    }

    const int32_t pairCount = int32_t(workload.fbPairCount);
    ImGui::SliderInt("View Framebuffer", &debuggerRenderer.framebufferPairLimit, -1, pairCount - 1, "%d");
    // The stored limit can exceed the slider's range when the pair count shrinks between frames.
    // For example, a limit of 5 with 3 pairs becomes 2, and with no pairs it becomes -1.
    debuggerRenderer.framebufferPairLimit = std::min(debuggerRenderer.framebufferPairLimit, pairCount - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(debuggerRenderer.framebufferPairLimit < 0);
    ImGui::Checkbox("View Depth Buffer", &debuggerRenderer.viewDepth);
    ImGui::EndDisabled();

    const int32_t callCount = int32_t(workload.gameCallCount());
    ImGui::SliderInt("View Draw Call", &debuggerRenderer.drawCallLimit, -1, callCount, "%d");
    // The upper bound is callCount itself, not callCount - 1, so the slider can reach one past the
    // last call index.
    debuggerRenderer.drawCallLimit = std::min(debuggerRenderer.drawCallLimit, callCount);
    ImGui::SliderFloat("Interpolation Weight", &debuggerRenderer.interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    const FrameStats stats = tintAndCount(workload);
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", stats.drawCalls);
    ImGui::Text("Triangles: %u", stats.triangles);
    ImGui::Text("Framebuffer Pairs: %u", workload.fbPairCount);
    ImGui::Text("RDRAM Synchronizations: %u", stats.rdramSynchronizations);
    ImGui::NewLine();

    // Checkbox returns true only when toggled, so the camera is reset to the game's camera only
    // when it is switched on.
    if (ImGui::Checkbox("Free Camera Enabled", &camera.enabled) && camera.enabled) {
        startFreeCamera(workload);
    }

    if (ImGui::CollapsingHeader("VI")) {
        drawVI(vi);
    }
    drawWarnings(workload);
    drawSpriteCommands(workload, textureCache);
    drawDrawDataLists(workload);
    ImGui::NewLine();

    TreeContext context{workload, framebufferManager, textureCache, newPresetKey, createPreset};
    drawPairTree(context);

    ImGui::EndChild();
    // Focus requests made during this frame, by warnings or the popup, remain set through
    // drawPairTree and are dropped here.
    focusRequested = false;
}

void DebuggerInspector::drawWarnings(WorkloadSlot& workload) {
    if (workload.commandWarnings.empty() || !ImGui::CollapsingHeader("Warnings")) {
        return;
    }
    for (size_t i = 0; i < workload.commandWarnings.size(); i++) {
        const CommandWarning& warning = workload.commandWarnings[i];
        // Pushing the index as ID keeps warnings with identical messages from sharing one
        // Selectable ID.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(warning.message.c_str())) {
            focusOnWarning(workload, warning);
        }
        ImGui::PopID();
    }
}

void DebuggerInspector::focusOnWarning(const WorkloadSlot& workload, const CommandWarning& warning) {
    // Draw-call warnings carry their indices directly, so any previously selected load operation
    // or tile is cleared.
    if (warning.kind == CommandWarning::DrawCall) {
        focusedCall = {warning.pairIndex, warning.projectionIndex, warning.index};
        selectedLoadOperation = -1;
        selectedTile = -1;
        focusRequested = true;
        return;
    }
    const bool loadOperation = warning.kind == CommandWarning::LoadOperation;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; k++) {
                const DrawCall& call = projection.gameCalls[k].callDesc;
                const uint32_t start = loadOperation ? call.loadOperationsStart : call.tileIndex;
                const uint32_t count = loadOperation ? call.loadOperationsCount : call.tileCount;
                // For the other kinds, warning.index is a global index into the load operations or
                // the tiles. The first call whose range holds it takes the focus. Testing index -
                // start only after index >= start avoids unsigned wraparound. With start 10 and
                // count 3, index 12 matches and 13 does not. If nothing matches, focus is left
                // unchanged.
                if (warning.index >= start && warning.index - start < count) {
                    focusedCall = {p, j, k};
                    (loadOperation ? selectedLoadOperation : selectedTile) = int32_t(warning.index);
                    focusRequested = true;
                    return;
                }
            }
        }
    }
}

void DebuggerInspector::drawSpriteCommands(WorkloadSlot& workload, TextureCache* textureCache) {
    if (workload.spriteCommands.empty()) {
        return;
    }
    const bool open = ImGui::CollapsingHeader("S2D Commands");
    // A record covers callCount consecutive calls starting at callIndex, all in one projection.
    const auto tintCommand = [&workload](const SpriteCommandRecord& record) {
        for (uint32_t c = 0; c < record.callCount; c++) {
            highlightDrawCall(workload, {record.pairIndex, record.projectionIndex, record.callIndex + c});
        }
    };
    // The hover test runs before the early return, so hovering the closed header still highlights
    // every call of every command.
    if (ImGui::IsItemHovered()) {
        for (const SpriteCommandRecord& record : workload.spriteCommands) {
            tintCommand(record);
        }
    }
    if (!open) {
        return;
    }
    for (size_t i = 0; i < workload.spriteCommands.size(); i++) {
        ImGui::PushID(int(i));
        const bool commandOpen = ImGui::CollapsingHeader(("Command #" + std::to_string(i)).c_str());
        if (ImGui::IsItemHovered()) {
            tintCommand(workload.spriteCommands[i]);
        }
        if (commandOpen) {
            drawReplacementControls(textureCache, workload.spriteCommands[i].command, ReplacementShift::Auto);
        }
        ImGui::PopID();
    }
}

void DebuggerInspector::drawDrawDataLists(const WorkloadSlot& workload) {
    const DrawData& data = workload.data;
    drawListHeader("Fog", data.rspFogVector, [](size_t i, const interop::RSPFog& fog) {
        ImGui::Text("Fog #%zu: Mul %f Offset %f", i, fog.mul, fog.offset);
    });
    drawListHeader("Lights", data.rspLightVector, [](size_t i, const interop::RSPLight& light) {
        ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, light.posDir.x,
                    light.posDir.y, light.posDir.z, light.col.x, light.col.y, light.col.z, light.colc.x,
                    light.colc.y, light.colc.z, light.kc, light.kl, light.kq);
    });
    drawListHeader("LookAt", data.rspLookAtVector, [](size_t i, const interop::RSPLookAt& lookAt) {
        ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, lookAt.x.x, lookAt.x.y, lookAt.x.z, lookAt.y.x,
                    lookAt.y.y, lookAt.y.z);
    });
    // Pairs of words: twice the vertex, plus one for Z; then the raw value.
    if (data.modifyPos.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        // The loop stops before a lone trailing word. For example, word 7 prints Modify Z for #3,
        // and word 6 prints Modify XY for #3.
        for (size_t i = 0; i + 1 < data.modifyPos.size(); i += 2) {
            const uint32_t word = data.modifyPos[i];
            ImGui::TextUnformatted((word & 1) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", word >> 1, data.modifyPos[i + 1]);
        }
    }
}

} // namespace Vesk
