/*
 * Turns each recorded draw call of a workload into a shader description, render flags and two
 * parameter records. analyzeBlender reads the blender cycles from other mode L to decide whether
 * blending has a fast path or a known approximation. buildGameCalls walks pairs, projections and
 * calls in order and assigns each call its face or raw vertex range. It builds the flags from the
 * call's tiles, combiner, filtering and the configuration, submits non-fill shaders to the cache,
 * and pushes rdpParams and renderParams in the same order, one entry per call.
 */
#include <algorithm>

#include "vesk_dl/vesk_render_flags.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

// Cycle type values; any value other than one or two cycles uses no blender cycle below.
constexpr uint32_t CycleOne = 0;
constexpr uint32_t CycleTwo = 1;
constexpr uint32_t CycleFill = 3;
// Other mode L: blender forced on in every cycle.
constexpr uint32_t ForceBlend = 1u << 14;

struct BlenderCycle {
    // The four 2-bit blender selectors of one cycle.
    uint32_t p = 0, a = 0, m = 0, b = 0;

    bool passthrough() const { return a == 3 || b == 3 || (p == m && b == 0); }
    // A cycle can overflow only when it is not a passthrough and b is nonzero.
    bool canOverflow() const { return !passthrough() && b != 0; }
    bool usesFramebufferColor() const { return p == 1 || m == 1; }
};

BlenderCycle blenderCycle(uint32_t l, uint32_t cycle) {
    // The first cycle reads bits 30, 26, 22 and 18; the second reads two bits lower, at 28, 24, 20
    // and 16.
    const uint32_t shift = cycle == 0 ? 0 : 2;
    return {(l >> (30 - shift)) & 3, (l >> (26 - shift)) & 3, (l >> (22 - shift)) & 3, (l >> (18 - shift)) & 3};
}

// Whether the call's extended flags or the user's filtering ask for plain
// bilinear filtering instead of three-point filtering.
bool plainBilinear(const DrawCall& call, bool threePointFiltering) {
    // Bits 1 and 2 of the extended flags: 2 always forces plain bilinear, while 1 forces it only
    // when the H filter bits equal 0x2000.
    const uint32_t forceTrueBilerp = (call.extendedFlags >> 1) & 3;
    const bool bilinearFilter = (call.otherMode.H & 0x3000) == 0x2000;
    return forceTrueBilerp == 2 || (forceTrueBilerp == 1 && bilinearFilter) || !threePointFiltering;
}

bool sameSampling(const interop::RDPTile& a, const interop::RDPTile& b) {
    return a.cms == b.cms && a.cmt == b.cmt && a.fmt == b.fmt && a.siz == b.siz;
}

// Keeps the low 2 bits of each mode and 4 bits of the native sampler, which holds its full range
// of 0 to 9.
uint32_t textureBits(const interop::RDPTile& tile, uint32_t modeSShift, uint32_t modeTShift, uint32_t samplerShift) {
    return ((uint32_t(tile.cms) & 3) << modeSShift) | ((uint32_t(tile.cmt) & 3) << modeTShift) |
           ((tile.nativeSampler & 15) << samplerShift);
}

interop::RDPParams rdpParamsOf(const DrawCall& call) {
    interop::RDPParams params;
    params.primColor = {call.primColor[0], call.primColor[1], call.primColor[2], call.primColor[3]};
    params.primLOD = {call.primLOD[0], call.primLOD[1]};
    params.primDepth = {call.primDepth[0], call.primDepth[1]};
    params.envColor = {call.envColor[0], call.envColor[1], call.envColor[2], call.envColor[3]};
    params.fogColor = {call.fogColor[0], call.fogColor[1], call.fogColor[2], call.fogColor[3]};
    params.blendColor = {call.blendColor[0], call.blendColor[1], call.blendColor[2], call.blendColor[3]};
    params.keyCenter = {call.keyCenter[0], call.keyCenter[1], call.keyCenter[2]};
    params.keyScale = {call.keyScale[0], call.keyScale[1], call.keyScale[2]};
    std::copy_n(call.convertK, 6, params.convertK);
    return params;
}

const char* const BlenderWarning = "Unable to provide a fast rendering path for blender with non-standard behavior. "
                                   "The render mode might not be intentional.";

} // namespace

BlenderAnalysis analyzeBlender(const interop::OtherMode& otherMode) {
    const uint32_t l = otherMode.L;
    const uint32_t cycleType = otherMode.cycleType();
    const uint32_t used = cycleType == CycleTwo ? 2 : (cycleType == CycleOne ? 1 : 0);
    // Without ForceBlend one cycle fewer is computed. For example, one-cycle mode without it
    // computes 0 and returns the default analysis.
    const uint32_t computed = (l & ForceBlend) != 0 ? used : (used > 0 ? used - 1 : 0);
    BlenderAnalysis analysis;
    if (computed == 0) {
        return analysis;
    }
    const BlenderCycle first = blenderCycle(l, 0);
    if (computed == 1) {
        // One cycle is simple unless it both reads framebuffer color and can overflow.
        analysis.simple = !(first.usesFramebufferColor() && first.canOverflow());
        return analysis;
    }
    const BlenderCycle second = blenderCycle(l, 1);
    analysis.simple = !(first.usesFramebufferColor() && !first.passthrough()) &&
                      !(first.usesFramebufferColor() && first.canOverflow()) &&
                      !(second.usesFramebufferColor() && second.canOverflow());
    if (!analysis.simple) {
        // When blending is not simple, two specific patterns of L select approximation 1 or 2. Any
        // other pattern leaves 0, which buildGameCalls warns about in developer mode.
        if (first.p == 0 && ((l >> 16) & 0x3FFF) == 0x50) {
            analysis.approximation = 1;
        } else if (first.p != 1 && (l & 0x30FF0000) == 0x00500000) {
            analysis.approximation = 2;
        }
    }
    return analysis;
}

void State::buildGameCalls(Workload& work) {
    DrawData& data = work.drawData();
    const ConfigurationServices& config = configuration();
    const bool developer = config.developerMode();
    const bool hdr = external.frameRenderer != nullptr && external.frameRenderer->outputsHDR();
    // Each workload is closed by one full sync, so its face indices and raw
    // vertices start at 0.
    uint32_t faceCursor = 0;
    uint32_t rawVertexCursor = 0;
    for (uint32_t p = 0; p < work.framebufferPairCount(); p++) {
        FramebufferPair& pair = work.framebufferPair(p);
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            const bool viewport = projection.usesViewport();
            const bool rectangle = projection.type == Projection::Type::Rectangle;
            for (uint32_t c = 0; c < projection.gameCallCount; c++) {
                GameCall& gameCall = projection.gameCalls[c];
                const DrawCall& call = gameCall.callDesc;
                gameCall.interpolationEnabled = 1;
                gameCall.overrideColor = 0;
                // Viewport calls take face indices and other calls take raw vertices, three per
                // triangle. For example, calls of 2 and 5 triangles start at 0 and 6.
                if (viewport) {
                    gameCall.faceIndicesStart = faceCursor;
                    faceCursor += 3 * call.triangleCount;
                } else {
                    gameCall.rawVertexStart = rawVertexCursor;
                    rawVertexCursor += 3 * call.triangleCount;
                }

                ShaderDescription& desc = gameCall.shaderDesc;
                desc = {call.combine.L, call.combine.H, call.otherMode.L, call.otherMode.H, 0};
                const BlenderAnalysis blender = analyzeBlender(call.otherMode);
                if (developer && !blender.simple && blender.approximation == 0) {
                    CommandWarning warning = CommandWarning::format("%s", BlenderWarning);
                    warning.kind = CommandWarning::DrawCall;
                    warning.pairIndex = p;
                    warning.projectionIndex = j;
                    warning.index = c;
                    work.addCommandWarning(warning);
                }

                uint32_t flags = 0;
                if (rectangle) flags |= RenderFlag::Rectangle;
                // Calls without a viewport always get NoN and smooth shading, and are never
                // culled.
                if (!viewport || call.noN != 0) flags |= RenderFlag::NoN;
                if (viewport && (call.geometryMode & call.cullBothMask) != 0) flags |= RenderFlag::Culling;
                if (!viewport || (call.geometryMode & call.shadingSmoothMask) != 0) flags |= RenderFlag::SmoothShading;
                if (plainBilinear(call, config.threePointFiltering())) flags |= RenderFlag::PlainBilinear;
                flags |= blender.approximation << RenderFlag::BlenderShift;

                const bool textureLOD = ((call.otherMode.H >> 16) & 1) != 0;
                // Clamping the end to the array size means a call whose tiles lie outside rdpTiles
                // gets no texture bits.
                const uint32_t tileEnd = std::min<uint32_t>(call.tileIndex + call.tileCount, data.rdpTiles.size());
                const uint32_t tileCount = tileEnd > call.tileIndex ? tileEnd - call.tileIndex : 0;
                if (tileCount > 0) {
                    const interop::RDPTile& first = data.rdpTiles[call.tileIndex];
                    const interop::RDPTile* second = &first;
                    bool differ = false;
                    // With texture LOD, every tile must sample like the first, or the call gets
                    // LODTilesDiffer instead of per-texture bits. Without LOD, texture 1 uses the
                    // second tile when there is one and repeats the first otherwise.
                    if (textureLOD && tileCount >= 2) {
                        for (uint32_t t = 1; t < tileCount; t++) {
                            differ = differ || !sameSampling(first, data.rdpTiles[call.tileIndex + t]);
                        }
                    } else if (tileCount >= 2) {
                        second = &data.rdpTiles[call.tileIndex + 1];
                    }
                    if (differ) {
                        flags |= RenderFlag::LODTilesDiffer;
                    } else {
                        flags |= textureBits(first, RenderFlag::Texture0ModeSShift, RenderFlag::Texture0ModeTShift,
                                             RenderFlag::Texture0SamplerShift);
                        flags |= textureBits(*second, RenderFlag::Texture1ModeSShift, RenderFlag::Texture1ModeTShift,
                                             RenderFlag::Texture1SamplerShift);
                    }
                    // Any raw TMEM tile marks the whole call; a tile needing sync without a tile
                    // copy makes its pair synchronize.
                    for (uint32_t t = call.tileIndex; t < tileEnd; t++) {
                        const DrawCallTile& tile = data.callTiles[t];
                        if (tile.rawTMEM != 0) flags |= RenderFlag::RawTMEM;
                        if (tile.syncRequired != 0 && tile.tileCopyUsed == 0) pair.syncRequired = true;
                    }
                }
                const bool oneCycle = call.otherMode.cycleType() == CycleOne;
                if (call.combine.usesTexture(call.otherMode, 0, oneCycle)) flags |= RenderFlag::UsesTexture0;
                if (call.combine.usesTexture(call.otherMode, 1, oneCycle)) flags |= RenderFlag::UsesTexture1;
                const int32_t upscale2D = config.upscale2D();
                // Non-rectangle calls always upscale. Rectangles upscale when upscale2D is 2, when
                // extended flag bit 0 is set, or when upscale2D is 1 and the rectangle's scale is
                // not identity.
                if (!rectangle || upscale2D == 2 || (call.extendedFlags & 1) != 0 ||
                    (upscale2D == 1 && !call.identityRectScale())) {
                    flags |= RenderFlag::Upscale;
                }
                if (textureLOD && (config.scaleLOD() || ((call.extendedFlags >> 3) & 1) != 0)) {
                    flags |= RenderFlag::ScaleLOD;
                }
                if (hdr) flags |= RenderFlag::HDR;
                flags |= renderFlagSampleCount << RenderFlag::SampleCountShift;
                desc.flags = flags;

                // Fill-cycle calls are not sent to the shader cache, but still push both parameter
                // records, so the arrays stay aligned with the calls.
                if (call.otherMode.cycleType() != CycleFill && external.rasterShaderCache != nullptr) {
                    external.rasterShaderCache->submit(desc);
                }
                data.rdpParams.push_back(rdpParamsOf(call));
                data.renderParams.push_back({desc.ccL, desc.ccH, desc.omL, desc.omH, desc.flags});
            }
        }
    }
}

} // namespace Vesk
