/*
 * Keeps the RDP drawing state: other mode, color, depth and texture images, tiles, a combine
 * stack, color and scissor stacks, convert and key values, and extended alignment flags. Each
 * setter reports its change to State through mark, so the next draw reloads that attribute.
 * Setters overwrite only a stack's top; a pop marks only when pop returns true. Image setters just
 * flag a change, and checkFramebufferPair, run by each draw, acts on it by flushing and opening a
 * new framebuffer pair. Texture loads pass their address range to checkImageOverlap and
 * checkFramebufferOverlap to detect reads from the current pair's images or from earlier
 * framebuffers.
 */
#include "vesk_dl/vesk_rdp.h"

#include <algorithm>

#include "vesk_guest_data.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

hlsl::float4 decodeColor(uint32_t rgba) {
    float c[4];
    RDPColor::decode(rgba, c);
    return {c[0], c[1], c[2], c[3]};
}

// Low bound first: a value below the minimum becomes the minimum even when the
// maximum is smaller still.
int32_t clampLowFirst(int32_t value, int32_t minimum, int32_t maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

} // namespace

RDP::RDP(State* state) : state(state) {
    // Builds a table of command lengths in 64-bit words for all 256 opcodes, with one word as the
    // default. For example, 0x0F has bits 2, 1 and 0 set and gets 4 + 8 + 8 + 2 = 22 words, while
    // 0x08 gets 4.
    for (uint32_t c = 0; c < 256; c++) {
        uint8_t length = 1;
        if ((c & 0xF8) == 0x08) {
            // Triangles: 4 words of edges, plus shade, texture and depth coefficients.
            length = 4 + ((c & 4) ? 8 : 0) + ((c & 2) ? 8 : 0) + ((c & 1) ? 2 : 0);
        } else if ((c & 0xFE) == 0x24) {
            // Opcodes 0x24 and 0x25 take two words.
            length = 2;
        }
        commandLengths[c] = length;
    }
    // Every stack entry starts with a reset rectangle, not only the top.
    for (Scissor& scissor : scissorStack.entries) scissor.rect.reset();
}

void RDP::setGBI() { gbi = state->external.interpreter->gbiManager.getGBIForRDP(); }

void RDP::reset() {
    // Each stack drops back to one entry holding default values, so no earlier push survives a
    // reset.
    otherMode = {};
    combineStack.size = 1;
    combineStack.top() = {};
    envColorStack.size = 1;
    envColorStack.top() = {};
    primColorStack.size = 1;
    primColorStack.top() = {};
    primDepth = {};
    blendColorStack.size = 1;
    blendColorStack.top() = {};
    fogColorStack.size = 1;
    fogColorStack.top() = {};
    fillColorStack.size = 1;
    fillColorStack.top() = 0;
    scissorStack.size = 1;
    // 0 to 2048 pixels each way.
    scissorStack.top().rect = FixedRect(0, 0, 8192, 8192);
    scissorStack.top().mode = 0;
    std::fill(std::begin(convertK), std::end(convertK), 0);
    keyCenter = {};
    keyScale = {};
    // Any half-received command and all extended alignment state are dropped as well.
    resetPartialCommand();
    clearExtended();
}

void RDP::clearExtended() {
    // NoOrigin makes movedFromOrigin return x unchanged.
    scissorStack.entries[0].leftOrigin = NoOrigin;
    scissorStack.entries[0].rightOrigin = NoOrigin;
    extendedFlags = 0;
    rectAlign = {};
    scissorAlign = {};
    rectAspect = 0;
    scissorAspect = 0;
}

void RDP::resetPartialCommand() {
    partialCommandSize = 0;
    partialCommandMissing = 0;
}

void RDP::mark(DrawAttribute attribute) { state->updateDrawStatusAttribute(attribute); }

uint32_t RDP::maskAddress(uint32_t address) const {
    // With extended RDRAM, an address with bit 31 set keeps 31 bits; every other address keeps 24.
    // For example, 0x81000000 gives 0x01000000 with extended RDRAM and 0 without.
    if ((address & 0x80000000u) != 0 && state->extendedRDRAM) {
        return address & 0x7FFFFFFFu;
    }
    return address & 0x00FFFFFFu;
}

int32_t RDP::movedFromOrigin(int32_t x, uint16_t origin) const {
    // Any origin at or above NoOrigin leaves x unchanged.
    if (origin >= NoOrigin) {
        return x;
    }
    // The origin is a fraction of the color image's width in 256ths: origin 128 with width 320
    // adds 160.
    return guest::wrapAdd(x, int32_t((uint32_t(origin) * colorImage.width) / 256u));
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Format and size are 3- and 2-bit command fields; row sizes shift by the size.
    fmt &= 7;
    siz &= 3;
    address = maskAddress(address);
    // A change is flagged only when a field really differs, so repeating the same command does not
    // open a new framebuffer pair.
    if (fmt != colorImage.fmt || siz != colorImage.siz || width != colorImage.width ||
        address != colorImage.address) {
        colorImage.fmt = fmt;
        colorImage.siz = siz;
        colorImage.width = width;
        colorImage.address = address;
        colorImage.changed = true;
    }
}

void RDP::setDepthImage(uint32_t address) {
    address = maskAddress(address);
    if (address != depthImage.address) {
        depthImage.address = address;
        depthImage.changed = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Format and size are 3- and 2-bit fields; the loads shift by the size.
    texture = {maskAddress(address), uint8_t(fmt & 7), uint8_t(siz & 3), width};
    mark(DrawAttribute::Texture);
}

void RDP::setCombine(uint64_t combine) {
    // The low 32 bits go to L and the high 32 bits to H.
    const interop::ColorCombiner next{uint32_t(combine), uint32_t(combine >> 32)};
    interop::ColorCombiner& top = combineStack.top();
    // An identical combiner returns before mark, so the draw state is not reloaded for nothing.
    if (next.L == top.L && next.H == top.H) {
        return;
    }
    top = next;
    mark(DrawAttribute::Combine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    // Every field is cut to its width in the set-tile command: the S2DEX and
    // extended paths pass record bytes, and sizes, masks and shifts are used
    // as shift counts.
    LoadTile& t = tiles[tile & 7];
    t.fmt = fmt & 7;
    t.siz = siz & 3;
    t.line = line & 0x1FF;
    t.tmem = tmemAddress & 0x1FF;
    t.palette = palette & 15;
    t.cmt = cmt & 3;
    t.cms = cms & 3;
    t.maskt = maskt & 15;
    t.masks = masks & 15;
    t.shiftt = shiftt & 15;
    t.shifts = shifts & 15;
    mark(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = tiles[tile & 7];
    // These coordinates are stored without any masking.
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    mark(DrawAttribute::Texture);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    // A hash of zero is what clearTileReplacementHash stores.
    tileReplacementHashes[tile & 7] = hash;
    mark(DrawAttribute::Texture);
}

void RDP::clearTileReplacementHash(uint8_t tile) { setTileReplacementHash(tile, 0); }

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack.top() = decodeColor(rgba);
    mark(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint8_t lodFrac, uint8_t minLevel, uint32_t rgba) {
    // lodFrac is stored in 256ths and minLevel in 32nds; for example, lodFrac 128 gives 0.5.
    primColorStack.top() = {decodeColor(rgba), {float(lodFrac) / 256.0f, float(minLevel) / 32.0f}};
    mark(DrawAttribute::PrimColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack.top() = decodeColor(rgba);
    mark(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack.top() = decodeColor(rgba);
    mark(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t color) {
    // The fill color is kept as the raw 32-bit word and is not decoded like the other colors.
    fillColorStack.top() = color;
    mark(DrawAttribute::FillColor);
}

void RDP::setOtherMode(uint32_t h, uint32_t l) {
    // An unchanged mode returns before mark.
    if (otherMode.H == h && otherMode.L == l) {
        return;
    }
    otherMode.H = h;
    otherMode.L = l;
    mark(DrawAttribute::OtherMode);
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    // Bit 15 of z is not part of the depth.
    primDepth = {float(z & 0x7FFF) / 32767.0f, float(dz) / 65535.0f};
    mark(DrawAttribute::PrimDepth);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    // The extended alignment in force is the one held in scissorAlign.
    setScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                     const ExtendedAlignment& align) {
    // For each edge, the offset is added with wrapping, the left and right edges are then moved by
    // their origins, and the result is clamped. For example, ulx 40 with leftOffset -60 gives -20,
    // and minX 0 turns that into 0.
    const int32_t x0 = clampLowFirst(movedFromOrigin(guest::wrapAdd(ulx, align.leftOffset), align.leftOrigin),
                                     align.minX, align.maxX);
    const int32_t y0 = clampLowFirst(guest::wrapAdd(uly, align.topOffset), align.minY, align.maxY);
    const int32_t x1 = clampLowFirst(movedFromOrigin(guest::wrapAdd(lrx, align.rightOffset), align.rightOrigin),
                                     align.minX, align.maxX);
    const int32_t y1 = clampLowFirst(guest::wrapAdd(lry, align.bottomOffset), align.minY, align.maxY);
    Scissor& top = scissorStack.top();
    top.rect = FixedRect(x0, y0, x1, y1);
    top.mode = mode;
    // The origins are stored with the rectangle, so each scissor entry carries its own origins.
    top.leftOrigin = align.leftOrigin;
    top.rightOrigin = align.rightOrigin;
    mark(DrawAttribute::Scissor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convertK[0] = k0;
    convertK[1] = k1;
    convertK[2] = k2;
    convertK[3] = k3;
    convertK[4] = k4;
    convertK[5] = k5;
    mark(DrawAttribute::Convert);
}

void RDP::setKeyR(uint32_t center, uint32_t scale, uint32_t) {
    // The third argument is ignored, and center and scale are stored as fractions of 255.
    keyCenter.x = float(center) / 255.0f;
    keyScale.x = float(scale) / 255.0f;
    mark(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t, uint32_t centerB, uint32_t scaleB, uint32_t) {
    keyCenter.y = float(centerG) / 255.0f;
    keyScale.y = float(scaleG) / 255.0f;
    keyCenter.z = float(centerB) / 255.0f;
    keyScale.z = float(scaleB) / 255.0f;
    mark(DrawAttribute::Key);
}

void RDP::forceUpscale2D(bool force) {
    // The extended flags share one byte: bit 0 is upscale-2D, bits 1 and 2 the bilerp mode, and
    // bit 3 scale-LOD. Each setter clears its own bits before setting them; for example, mode 2
    // sets the value 4.
    extendedFlags = uint8_t((extendedFlags & ~1u) | (force ? 1u : 0u));
    mark(DrawAttribute::ExtendedFlags);
}

void RDP::forceTrueBilerp(uint8_t mode) {
    extendedFlags = uint8_t((extendedFlags & ~6u) | ((mode & 3u) << 1));
    mark(DrawAttribute::ExtendedFlags);
}

void RDP::forceScaleLOD(bool force) {
    extendedFlags = uint8_t((extendedFlags & ~8u) | (force ? 8u : 0u));
    mark(DrawAttribute::ExtendedFlags);
}

void RDP::popCombine() {
    // The pop's result decides the mark, so a pop that returns false leaves the draw state
    // unmarked.
    if (combineStack.pop()) mark(DrawAttribute::Combine);
}

void RDP::popEnvColor() {
    if (envColorStack.pop()) mark(DrawAttribute::EnvColor);
}

void RDP::popPrimColor() {
    if (primColorStack.pop()) mark(DrawAttribute::PrimColor);
}

void RDP::popBlendColor() {
    if (blendColorStack.pop()) mark(DrawAttribute::BlendColor);
}

void RDP::popFogColor() {
    if (fogColorStack.pop()) mark(DrawAttribute::FogColor);
}

void RDP::popFillColor() {
    if (fillColorStack.pop()) mark(DrawAttribute::FillColor);
}

void RDP::popScissor() {
    if (scissorStack.pop()) mark(DrawAttribute::Scissor);
}

void RDP::checkFramebufferPair() {
    Workload& work = state->workload();
    // A draw before any pair (the first of a workload, or one without any image
    // command) opens one with the images in force.
    if (!colorImage.changed && !depthImage.changed && work.framebufferPairCount() > 0) {
        return;
    }
    // Pending draws are flushed into the old pair first. If both images changed, the color reason
    // is the one reported.
    state->flush();
    state->submitFramebufferPair(colorImage.changed ? FramebufferPair::FlushReason::ColorImageChanged
                                                    : FramebufferPair::FlushReason::DepthImageChanged);
    // The new pair takes the images currently in force. Clearing the flags lets later draws reuse
    // this pair.
    work.addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                            depthImage.address);
    colorImage.changed = false;
    depthImage.changed = false;
    mark(DrawAttribute::FramebufferPair);
}

void RDP::checkImageOverlap(uint32_t addressStart, uint32_t addressEnd) {
    Workload& work = state->workload();
    if (work.framebufferPairCount() == 0) {
        return;
    }
    const FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    // Nothing drawn in the pair means there is nothing to overlap.
    if (pair.drawColorRect.isEmpty()) {
        return;
    }
    // In 64 bits: drawn areas can reach above the image (negative rows) and
    // addresses are compared without wrapping.
    const int64_t start = addressStart;
    const int64_t end = addressEnd;
    // The row size is width shifted by siz, then halved: width 320 gives 160, 320, 640 and 1280
    // bytes for siz 0 to 3.
    const int64_t rowBytes = (int64_t(pair.colorImage.width) << pair.colorImage.siz) / 2;
    const int64_t colorStart = int64_t(pair.colorImage.address) + rowBytes * pair.drawColorRect.top(false);
    const int64_t colorEnd = int64_t(pair.colorImage.address) + rowBytes * pair.drawColorRect.bottom(true);
    // The check is a half-open overlap test between the loaded range and the rows the pair has
    // drawn.
    if (colorStart < end && start < colorEnd) {
        // Setting changed makes the next draw's checkFramebufferPair open a fresh pair at the same
        // address.
        colorImage.changed = true;
        state->flush();
        state->submitFramebufferPair(FramebufferPair::FlushReason::SamplingFromColorImage);
        return;
    }
    // Depth is checked only when the pair writes depth and has drawn some depth area.
    if (!pair.depthWrite || pair.drawDepthRect.isEmpty()) {
        return;
    }
    // Depth is 16 bits per pixel at the color image's width.
    const int64_t depthRowBytes = int64_t(pair.colorImage.width) * 2;
    const int64_t top = pair.drawDepthRect.top(false);
    const int64_t bottom = pair.drawDepthRect.bottom(true);
    const int64_t depthStart = int64_t(pair.depthImage.address) + top * depthRowBytes;
    // For example, width 320 with rows 0 to 240 spans 640 × 240 = 153600 bytes.
    const int64_t depthEnd = depthStart + (bottom - top) * depthRowBytes;
    if (depthStart < end && start < depthEnd) {
        depthImage.changed = true;
        state->flush();
        state->submitFramebufferPair(FramebufferPair::FlushReason::SamplingFromDepthImage);
    }
}

void RDP::checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                  uint32_t addressEnd, uint32_t lineWidth, uint32_t tileRows, bool rgba32,
                                  bool makeTile) {
    // The whole check applies only when the configuration copies with the GPU.
    if (!state->configuration().copyWithGPU()) {
        return;
    }
    FramebufferManagerServices& manager = state->framebufferManager();
    FramebufferRecord* fb = manager.findMostRecentContaining(addressStart, addressEnd);
    if (fb == nullptr) {
        return;
    }
    FramebufferTile tile;
    // A tile is attempted only when makeTile is set. If it is not made, the TMEM regions are
    // inserted without a copy.
    const bool madeTile =
        makeTile && manager.makeFramebufferTile(fb, addressStart, addressEnd, lineWidth, tileRows, tile, rgba32);
    // fbEnd is computed in 64 bits, so a large height times the row size cannot wrap.
    const uint64_t fbEnd = uint64_t(fb->addressStart) + uint64_t(fb->height) * fb->imageRowBytes(fb->width);
    const bool overlaps = fb->addressStart < addressEnd && fbEnd > addressStart;
    // The word count is capped at 512.
    const uint32_t words = std::min(tmemWords, 512u);
    if (!madeTile) {
        manager.insertRegionsTMEM(fb->addressStart, tmemStart, words, tmemMask, rgba32, overlaps, nullptr);
        return;
    }
    // The iterator list passed here is walked at the end, so every region can be linked to the
    // tile copy.
    manager.insertRegionsTMEM(fb->addressStart, tmemStart, words, tmemMask, rgba32, overlaps, &tmemRegionIterators);

    // Tile copies of one framebuffer are reused while neither the use epoch nor
    // the framebuffer's contents moved on.
    const uint64_t usedTimestamp = manager.getUsedTimestamp();
    if (fb->tileCopyUsedTimestamp != usedTimestamp || fb->tileCopyWriteTimestamp != fb->lastWriteTimestamp) {
        fb->tileCopyIds.clear();
        fb->tileCopyUsedTimestamp = usedTimestamp;
        fb->tileCopyWriteTimestamp = fb->lastWriteTimestamp;
    }
    // Copies are cached per tile hash. On a miss, an id sized to the tile is found, a copy
    // operation is queued and the id is cached.
    const uint64_t hash = tile.hash();
    uint64_t id;
    if (const auto found = fb->tileCopyIds.find(hash); found != fb->tileCopyIds.end()) {
        id = found->second;
    } else {
        id = manager.findTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
        state->pendingFramebufferOperations.push_back(manager.makeTileCopyTMEM(id, tile));
        fb->tileCopyIds[hash] = id;
    }
    for (const TMEMRegionPosition position : tmemRegionIterators) {
        manager.setRegionTileCopy(position, tile, id);
    }
}

} // namespace Vesk
