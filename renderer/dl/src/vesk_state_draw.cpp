/*
 * Builds the pending draw call from RDP and RSP state and records it into the current workload.
 * State setters mark draw attributes as changed. checkDrawState flushes the pending call when any
 * attribute has changed. loadDrawState copies only the changed attributes from the RDP and RSP
 * stacks into drawCall; when texture, combiner or other mode changed, it also appends per-tile
 * records to the workload's draw data. flush appends the call as a game call to the current
 * framebuffer pair's latest projection, processes pending lights and clears the per-call counters.
 * startSpriteCommand and endSpriteCommand group the calls flushed in between into one sprite
 * record.
 */
#include <algorithm>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_tile_sampling.h"

namespace Vesk {

namespace {

using tiles::ClampBit;
using tiles::isRGBA32;

// Texels one axis can sample: the mask's repeat and, when clamping or without
// a mask, the clamped span; 0xFFFF when neither limits it.
uint16_t sampleSize(uint8_t mask, uint8_t mode, uint16_t ul, uint16_t lr) {
    // A mask of n repeats every 2^n texels, so mask 5 gives 32; an unmasked axis starts at 0xFFFF,
    // meaning unbounded.
    uint32_t size = mask != 0 ? (1u << mask) : 0xFFFFu;
    if (tiles::clamps(mask, mode)) {
        // The span is inclusive and divided by 4. For example, ul 0 and lr 124 give (124 + 4) / 4
        // = 32 texels. An lr below ul still yields at least 1.
        const int32_t clamped = std::max((int32_t(lr) - int32_t(ul) + 4) / 4, 1);
        size = std::min(size, uint32_t(clamped));
    }
    // The result never exceeds 0xFFFF, so it fits the 16-bit sample width and height fields.
    return uint16_t(std::min(size, 0xFFFFu));
}

// Wrap 0, mirror 1, clamp 2.
uint32_t samplerMode(uint8_t mode) { return (mode & ClampBit) != 0 ? 2u : (mode & 1u); }

// The GPU samples a tile with its own sampler only when a clamping, masked
// axis spans exactly the mask's repeat.
bool nativeSamplerFits(uint8_t mask, uint8_t mode, uint16_t ul, uint16_t lr) {
    // Unmasked or non-clamping axes never prevent the native sampler.
    if (mask == 0 || (mode & ClampBit) == 0) {
        return true;
    }
    // Rounds ul down and lr up to whole texels. For example, ul 0, lr 124 and mask 5 give (128 >>
    // 2) - 0 = 32 = 1 << 5, so the axis fits.
    return ((int32_t(lr) + 4) >> 2) - (int32_t(ul) >> 2) == (int32_t(1) << mask);
}

} // namespace

// Marking every attribute changed makes the next loadDrawState reload all of them from the stacks
// instead of keeping the cleared defaults.
void State::resetDrawCall() {
    drawCall = DrawCall{};
    drawStatus = DrawStatus(DrawStatus::AllAttributes);
}

// Only flushes; the changed flags stay set so loadDrawState can still see which attributes to
// reload.
bool State::checkDrawState() {
    if (!drawStatus.isChanged()) {
        return false;
    }
    flush();
    return true;
}

void State::setCallTexture(uint8_t on, uint8_t tile, uint8_t levels) {
    // A repeated texture command with the same values keeps the current batch of triangles intact.
    if (drawCall.textureOn == on && drawCall.textureTile == tile && drawCall.textureLevels == levels) {
        return;
    }
    // Flushing before the overwrite keeps triangles already recorded tied to the old texture
    // settings.
    flush();
    drawCall.textureOn = on;
    drawCall.textureTile = tile;
    drawCall.textureLevels = levels;
    updateDrawStatusAttribute(DrawAttribute::Texture);
}

void State::loadDrawState() {
    DrawCall& call = drawCall;
    const auto changed = [this](DrawAttribute attribute) { return drawStatus.isChanged(attribute); };
    // The tile records depend on texture, combiner and other mode, so a change to any of the three
    // re-derives them.
    bool deriveTiles = changed(DrawAttribute::Texture);
    if (changed(DrawAttribute::Combine)) {
        call.combine = rdp->combineStack.top();
        deriveTiles = true;
    }
    if (changed(DrawAttribute::OtherMode)) {
        call.otherMode = rdp->otherMode;
        deriveTiles = true;
    }
    if (changed(DrawAttribute::GeometryMode)) {
        call.geometryMode = rsp->geometryModeStack.top();
    }
    if (changed(DrawAttribute::PrimColor)) {
        const RDP::PrimColor& prim = rdp->primColorStack.top();
        std::copy_n(&prim.color.x, 4, call.primColor);
        std::copy_n(&prim.lod.x, 2, call.primLOD);
    }
    if (changed(DrawAttribute::PrimDepth)) {
        std::copy_n(&rdp->primDepth.x, 2, call.primDepth);
    }
    if (changed(DrawAttribute::EnvColor)) {
        std::copy_n(&rdp->envColorStack.top().x, 4, call.envColor);
    }
    if (changed(DrawAttribute::FogColor)) {
        std::copy_n(&rdp->fogColorStack.top().x, 4, call.fogColor);
    }
    if (changed(DrawAttribute::FillColor)) {
        call.fillColor = rdp->fillColorStack.top();
    }
    if (changed(DrawAttribute::BlendColor)) {
        std::copy_n(&rdp->blendColorStack.top().x, 4, call.blendColor);
    }
    if (changed(DrawAttribute::Convert)) {
        std::copy_n(rdp->convertK, 6, call.convertK);
    }
    if (changed(DrawAttribute::Key)) {
        std::copy_n(&rdp->keyCenter.x, 3, call.keyCenter);
        std::copy_n(&rdp->keyScale.x, 3, call.keyScale);
    }
    if (changed(DrawAttribute::Scissor)) {
        const RDP::Scissor& scissor = rdp->scissorStack.top();
        call.scissor = scissor.rect;
        call.scissorMode = scissor.mode;
        call.scissorAlignment[0] = scissor.leftOrigin;
        call.scissorAlignment[1] = scissor.rightOrigin;
    }
    if (deriveTiles) {
        DrawData& data = workload().drawData();
        const interop::OtherMode& otherMode = call.otherMode;
        // When bit 16 of other mode H is set (the bit buildGameCalls reads as texture LOD), the
        // call uses textureLevels tiles. Otherwise it uses two tiles if the combiner reads texture
        // 1, one if it reads only texture 0, and none otherwise.
        if ((otherMode.H >> 16) & 1) {
            call.tileCount = call.textureLevels;
        } else if (call.combine.usesTexture(otherMode, 1, false)) {
            call.tileCount = 2;
        } else {
            call.tileCount = call.combine.usesTexture(otherMode, 0, false) ? 1 : 0;
        }
        if (call.tileCount > 0) {
            // New tiles are appended after every tile recorded so far in this workload; tileIndex
            // is where this call's run begins.
            call.tileIndex = uint32_t(data.rdpTiles.size());
            const size_t needed = size_t(call.tileIndex) + call.tileCount;
            // Both arrays are grown together, so callTiles and rdpTiles stay index-aligned for
            // every call.
            if (data.rdpTiles.size() < needed || data.callTiles.size() < needed) {
                data.rdpTiles.resize(needed);
                data.callTiles.resize(needed);
            }
            // Only bits 14 and 15 of other mode H are kept; zero means no TLUT, and later steps
            // test only for nonzero.
            const uint32_t tlut = otherMode.H & 0xC000;
            for (uint32_t i = 0; i < call.tileCount; i++) {
                // The tile number wraps within the eight RDP tiles, so textureTile 7 with i 1
                // reads tile 0.
                const uint32_t index = (call.textureTile + i) & 7;
                const LoadTile& tile = rdp->tiles[index];
                DrawCallTile& callTile = data.callTiles[call.tileIndex + i];
                interop::RDPTile& rdpTile = data.rdpTiles[call.tileIndex + i];
                // A tile with no line width is marked invalid, and its rdpTile entry is not
                // written.
                if (tile.line == 0) {
                    callTile.valid = 0;
                    continue;
                }
                const bool rgba32 = isRGBA32(tile);
                // Resetting the record first clears anything left from an earlier call that used
                // this slot.
                callTile = DrawCallTile{};
                callTile.valid = 1;
                callTile.loadTile = tile;
                callTile.tlut = tlut;
                // Converts the line width to texels by shifting 4 - siz, plus 1 for RGBA32. For
                // example, a line of 8 with siz 2 gives 8 << 2 = 32; RGBA32 (siz 3) also shifts by
                // 2.
                callTile.lineWidth = uint32_t(tile.line) << (4 - tile.siz + (rgba32 ? 1 : 0));
                callTile.sampleWidth = sampleSize(tile.masks, tile.cms, tile.uls, tile.lrs);
                callTile.sampleHeight = sampleSize(tile.maskt, tile.cmt, tile.ult, tile.lrt);
                // siz 3 is treated like siz 2, so (width << sizShift) / 2 below counts half a
                // byte, one byte or two bytes per texel.
                const uint32_t sizShift = std::min<uint32_t>(tile.siz, 2);
                callTile.rawTMEM = tiles::exceedsTMEM(tile, tlut, callTile.sampleWidth, callTile.sampleHeight);

                rdpTile.fmt = tile.fmt;
                rdpTile.siz = tile.siz;
                // line and tmem count 8-byte words, so stride and address are in bytes.
                rdpTile.stride = int32_t(tile.line) * 8;
                rdpTile.address = int32_t(tile.tmem) * 8;
                rdpTile.palette = tile.palette;
                // The GPU tile stores the repeat length in texels (mask 5 gives 32), or 0 for no
                // mask.
                rdpTile.masks = tile.masks != 0 ? (1 << tile.masks) : 0;
                rdpTile.maskt = tile.maskt != 0 ? (1 << tile.maskt) : 0;
                // Masking with 15 keeps the index inside the table.
                rdpTile.shifts = tiles::ShiftScaleMap[tile.shifts & 15];
                rdpTile.shiftt = tiles::ShiftScaleMap[tile.shiftt & 15];
                rdpTile.uls = float(tile.uls);
                rdpTile.ult = float(tile.ult);
                // An unmasked axis gets ClampBit in the mode sent to the GPU. These modes, not the
                // raw cms and cmt, feed samplerMode below.
                const uint8_t modeS = uint8_t(tile.cms | (tile.masks == 0 ? ClampBit : 0));
                const uint8_t modeT = uint8_t(tile.cmt | (tile.maskt == 0 ? ClampBit : 0));
                rdpTile.cms = modeS;
                rdpTile.cmt = modeT;
                if (call.textureOn != 0) {
                    rdpTile.lrs = float(tile.lrs);
                    rdpTile.lrt = float(tile.lrt);
                } else {
                    // Without texturing every tile is sampled at its corner only.
                    rdpTile.lrs = float(tile.uls);
                    rdpTile.lrt = float(tile.ult);
                    rdpTile.cms |= ClampBit;
                    rdpTile.cmt |= ClampBit;
                }
                // Checked on the tile's own modes and lower-right corner, not on the values
                // changed above for untextured calls.
                const bool nativeFits = nativeSamplerFits(tile.masks, tile.cms, tile.uls, tile.lrs) &&
                                        nativeSamplerFits(tile.maskt, tile.cmt, tile.ult, tile.lrt);

                // Which framebuffer, if any, the sampled TMEM words came from.
                uint32_t start = tile.tmem;
                // For RGBA32 or TLUT tiles only the low 256 words of the start address are kept.
                // For example, tmem 0x180 becomes 0x80.
                if (rgba32 || tlut != 0) start &= 0xFF;
                // The limit is in 8-byte words: 256 for RGBA32 and 512 otherwise.
                const uint32_t limit = rgba32 ? 256 : 512;
                uint64_t end = start + ((uint64_t(callTile.sampleHeight) - 1) * tile.line * 8 +
                                        ((uint64_t(callTile.sampleWidth) << sizShift) / 2)) /
                                           8;
                // A range running past the limit is checked as the whole [0, limit) instead.
                if (end > limit) {
                    start = 0;
                    end = limit;
                }
                const TMEMRegionCheck region =
                    framebufferManager().checkRegionsTMEM(start, uint32_t(end), callTile.lineWidth, tile.siz,
                                                          tile.fmt, tile.uls, tlut != 0, tile.palette);
                callTile.syncRequired = region.syncRequired;
                // When a GPU copy covers the region, the tile samples that copy, so the native
                // sampler is turned off.
                if (configuration().copyWithGPU() && region.width != 0) {
                    callTile.tileCopyUsed = 1;
                    callTile.tmemHashOrTileCopyId = region.tileCopyId;
                    callTile.tileCopyWidth = uint16_t(region.width);
                    callTile.tileCopyHeight = uint16_t(region.height);
                    // TLUT tiles are always reinterpreted, even when the region check does not ask
                    // for it.
                    callTile.reinterpret = region.reinterpret || tlut != 0;
                    callTile.reinterpretSize = region.siz;
                    callTile.reinterpretFormat = region.fmt;
                    rdpTile.nativeSampler = 0;
                } else {
                    callTile.tmemHashOrTileCopyId = rdp->tileReplacementHashes[index];
                    Workload& work = workload();
                    // Without a tile copy, a required sync is marked on the current pair, if one
                    // exists.
                    if (callTile.syncRequired && work.framebufferPairCount() > 0) {
                        work.framebufferPair(work.currentFramebufferPairIndex()).syncRequired = true;
                    }
                    // Encodes the two modes as 1 + 3 * S + T, and 0 when the native sampler does
                    // not fit. For example, clamp S (2) and mirror T (1) give 1 + 6 + 1 = 8, so
                    // values range from 1 to 9.
                    rdpTile.nativeSampler = nativeFits ? 1 + 3 * samplerMode(modeS) + samplerMode(modeT) : 0;
                }
            }
        }
        // The call's load range grows by the loads added since the last derivation and always ends
        // at the newest load. For example, with seen 3, 5 loads and count 0, count becomes 2 and
        // start 3. flush resets count to 0.
        const uint32_t loads = uint32_t(data.loadOperations.size());
        call.loadOperationsCount += loads - data.loadOperationsSeen;
        call.loadOperationsStart = loads - call.loadOperationsCount;
        data.loadOperationsSeen = loads;
    }
    if (changed(DrawAttribute::Lights)) {
        // This only marks the lights; flush processes them into the projection.
        lightsPending = rsp->lightCount > 0;
    }
    if (changed(DrawAttribute::ObjRenderMode)) {
        call.objRenderMode = rsp->objRenderMode;
    }
    if (changed(DrawAttribute::Extended)) {
        call.vertexTestZ = rsp->vertexTestZMode;
        call.vertexTestZIndex = rsp->vertexTestZIndex;
    }
    if (changed(DrawAttribute::ExtendedFlags)) {
        call.extendedFlags = rdp->extendedFlags;
    }
    drawStatus.reset();
}

void State::flush() {
    // A call with no triangles records nothing, and its accumulated counters are kept.
    if (drawCall.triangleCount == 0) {
        return;
    }
    Workload& work = workload();
    // Draws open a pair and a projection before they record triangles; a call
    // with neither has nowhere to go.
    if (work.framebufferPairCount() == 0) {
        return;
    }
    FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    if (pair.projectionCount == 0) {
        return;
    }
    // These masks are read at flush time, not when the call's state was loaded.
    drawCall.cullBothMask = rsp->cullBothMask;
    drawCall.shadingSmoothMask = rsp->shadingSmoothMask;
    drawCall.noN = rsp->noN ? 1 : 0;
    drawCall.drawStatus = drawStatus.changed;
    drawCall.callIndex = work.nextCallIndex();

    GameCall call;
    call.callDesc = drawCall;
    pair.addGameCall(call);
    // The sprite bookkeeping below stores positions as the last pair, the last projection and that
    // projection's last game call.
    Projection& projection = pair.projections[pair.projectionCount - 1];

    if (spriteCommand != 0) {
        // Only the first call of a sprite command records where its run starts; later calls just
        // extend the count.
        if (spriteCallCount == 0) {
            spriteFirstPair = work.framebufferPairCount() - 1;
            spriteFirstProjection = pair.projectionCount - 1;
            spriteFirstCall = projection.gameCallCount - 1;
        }
        spriteCallCount++;
    }

    if (lightsPending) {
        // Point lighting is used only when it is enabled and bit 22 of the call's geometry mode is
        // set.
        const bool point = pointLightingEnabled() && ((drawCall.geometryMode >> 22) & 1);
        // The ambient light is the record after the lights.
        const int32_t count = rsp->lightCount;
        for (int32_t i = 0; i < count; i++) {
            projection.lightManager.processLight(this, uint8_t(i), point);
        }
        projection.lightManager.processAmbientLight(this, uint8_t(count));
    }

    // Mode 2 turns vertex Z testing off and mode 1 turns it on; neither call is counted. A call
    // with mode 0 adds three vertices per triangle while testing is active.
    if (drawCall.vertexTestZ == 2) {
        vertexTestZActive = false;
    } else if (drawCall.vertexTestZ == 1) {
        vertexTestZActive = true;
    } else if (vertexTestZActive) {
        work.addVertexTestZCount(drawCall.triangleCount * 3);
    }

    // Only per-call accumulators are cleared; colors, modes and tiles carry over to the next call.
    drawCall.rectDsdx = 0;
    drawCall.rectDtdy = 0;
    drawCall.loadOperationsStart = 0;
    drawCall.loadOperationsCount = 0;
    drawCall.minModelMatrix = 0xFFFF;
    drawCall.maxModelMatrix = 0;
    drawCall.triangleCount = 0;
}

void State::startSpriteCommand(uint64_t command) {
    // A repeated command keeps adding calls to the current group. A new one flushes first so
    // earlier triangles stay out of it, then restarts the count.
    if (command == spriteCommand) {
        return;
    }
    flush();
    spriteCallCount = 0;
    spriteCommand = command;
}

void State::endSpriteCommand() {
    // A spriteCommand of 0 means no group is open.
    if (spriteCommand == 0) {
        return;
    }
    // The flush counts the group's last triangles before the record is built; a group with no
    // calls is dropped.
    flush();
    if (spriteCallCount != 0) {
        workload().addSpriteCommand(
            {spriteFirstPair, spriteFirstProjection, spriteFirstCall, spriteCallCount, spriteCommand});
    }
    spriteCommand = 0;
}

} // namespace Vesk
