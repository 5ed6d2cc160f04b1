/*
 * Keeps the RSP render state that display-list commands set: the geometry-mode, other-mode and
 * viewport stacks, clip ratios, lights, look-at vectors, fog and texture settings. Mode writes
 * edit the top entry of their stack. Geometry-mode changes ask State to refresh that draw-status
 * attribute, and other-mode changes go to the RDP at once through applyOtherModeToRDP. Viewport,
 * clip-ratio, light, look-at and fog writes only raise a changed flag, which the vertex loader
 * reads on its next load. Every read from guest memory first checks that the whole span lies in
 * RDRAM, and reports an ignored command if it does not.
 */
#include <cmath>
#include <cstring>

#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

// Bits [shift, shift + length) of a 32-bit word; the mask is formed in 64 bits
// and fields reaching past bit 31 are cut.
uint32_t fieldMask(uint32_t length, uint32_t shift) {
    // Any shift of 32 or more leaves no bit inside the word, and returning here also keeps the
    // 64-bit shift below in range.
    if (shift >= 32) {
        return 0;
    }
    // A length of 64 or more gives all ones, because shifting 1 by 64 is undefined. For example,
    // length 3 and shift 4 give ones = 7 and a mask of 0x70.
    const uint64_t ones = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    return uint32_t(ones << shift);
}

// Valid light indexes are below LightSlots; any other index is reported as ignored and refused.
bool lightExists(State* state, uint8_t index) {
    if (index < RSP::LightSlots) {
        return true;
    }
    state->reportIgnored(IgnoredCommand::LightIndex);
    return false;
}

} // namespace

// The address must already be an RDRAM offset; callers resolve segments first. On failure, record
// is left as it was.
bool RSP::readRecord16(uint32_t address, Record16& record) {
    if (!state->rdramView().contains(address, sizeof(record.bytes))) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return false;
    }
    std::memcpy(record.bytes, state->rdram + address, sizeof(record.bytes));
    return true;
}

// The RDP always receives both words of the current top entry, high word first.
void RSP::applyOtherModeToRDP() {
    const interop::OtherMode& top = otherModeStack.top();
    state->rdp->setOtherMode(top.H, top.L);
}

void RSP::setGeometryMode(uint32_t bits) {
    geometryModeStack.top() |= bits;
    state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryModeStack.top() &= ~bits;
    state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
}

// keepMask chooses the bits that survive and setBits is ORed in afterwards. For example, top 0x0F,
// keep 0x03 and set 0x20 give 0x23.
void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) {
    uint32_t& top = geometryModeStack.top();
    top = (top & keepMask) | setBits;
    state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
}

// pop reports whether an entry was removed; the attribute is refreshed only when one was.
void RSP::popGeometryMode() {
    if (geometryModeStack.pop()) {
        state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
    }
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack.top() = {low, high};
    applyOtherModeToRDP();
}

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    uint32_t& word = otherModeStack.top().L;
    // The field is cleared and data is ORed in unshifted, so data must already sit at shift. For
    // example, word 0xFF, length 2, shift 4 and data 0x10 give 0xCF | 0x10 = 0xDF.
    word = (word & ~fieldMask(length, shift)) | data;
    applyOtherModeToRDP();
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    uint32_t& word = otherModeStack.top().H;
    word = (word & ~fieldMask(length, shift)) | data;
    applyOtherModeToRDP();
}

void RSP::popOtherMode() {
    // The lower entry reaches the RDP even when equal; the RDP then marks nothing.
    if (otherModeStack.pop()) {
        applyOtherModeToRDP();
    }
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->updateDrawStatusAttribute(DrawAttribute::ObjRenderMode);
}

// Reuses the stored alignment origin and offsets from viewportAlign.
void RSP::setViewport(uint32_t address) {
    setViewport(address, viewportAlign.origin, viewportAlign.offsetX, viewportAlign.offsetY);
}

void RSP::setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    // The 16 bytes hold eight halfwords, and k indexes them, so field(4) is the first translation
    // halfword.
    const uint32_t a = fromSegmentedMasked(address);
    if (!state->rdramView().contains(a, 16)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return;
    }
    // Scale x, y, z, padding, then translation x, y, z, padding; x and y in
    // quarter pixels.
    const auto field = [this, a](uint32_t k) { return int32_t(guest::halfAt(state->rdram, a + 2 * k)); };
    Viewport& top = viewportStack.top();
    // x and y are divided by 4 and z by 1024. For example, a scale x of 640 becomes 160.0.
    top.viewport.scale = {float(field(0)) / 4.0f, float(field(1)) / 4.0f, float(field(2)) / 1024.0f};
    // The RDP first moves the x translation relative to origin, then offsetX is added with
    // wraparound; the y translation only gets offsetY.
    const int32_t tx = guest::wrapAdd(state->rdp->movedFromOrigin(field(4), origin), offsetX);
    top.viewport.translate = {float(tx) / 4.0f, float(field(5) + offsetY) / 4.0f, float(field(6)) / 1024.0f};
    top.origin = origin;
    // The next vertex load sees this flag, flushes, and records a new projection.
    viewportChanged = true;
}

void RSP::popViewport() {
    if (viewportStack.pop()) {
        viewportChanged = true;
    }
}

// Edges 0 to 3 pair up in triangle bounds: entries 0 and 1 give one corner of the viewport
// rectangle, and entries 2 and 3 give the other.
void RSP::setClipRatioEdge(uint8_t edge, int16_t value) {
    if (edge > 3) {
        state->reportIgnored(IgnoredCommand::ClipRatioEdge);
        return;
    }
    clipRatios[edge] = value;
    viewportChanged = true;
}

void RSP::setClipRatioAll(int16_t ratio) {
    // The negation is done in 32 bits and then narrowed, so -32768 stays -32768. A ratio of 2
    // gives {2, 2, -2, -2}.
    const int16_t negative = int16_t(-int32_t(ratio));
    clipRatios[0] = ratio;
    clipRatios[1] = ratio;
    clipRatios[2] = negative;
    clipRatios[3] = negative;
    viewportChanged = true;
}

void RSP::setLight(uint8_t index, uint32_t address) {
    // Because of the short-circuit, lights[index] is reached only after the index has been
    // checked.
    if (lightExists(state, index) && readRecord16(fromSegmentedMasked(address), lights[index])) {
        lightsChanged = true;
    }
}

void RSP::setLightColor(uint8_t index, uint32_t color) {
    if (!lightExists(state, index)) {
        return;
    }
    // Both colour copies take the whole word: r, g, b and the byte after them.
    for (uint32_t k = 0; k < 4; k++) {
        // Bytes run from high to low. For example, 0xFF800000 puts 0xFF in bytes 0 and 4 and 0x80
        // in bytes 1 and 5.
        const uint8_t byte = uint8_t(color >> (24 - 8 * k));
        lights[index].setByte(k, byte);
        lights[index].setByte(4 + k, byte);
    }
    lightsChanged = true;
}

void RSP::setLightCount(uint8_t count) {
    // A count over the limit is reported, but it is still applied, clamped to MaxLightCount.
    if (count > MaxLightCount) {
        state->reportIgnored(IgnoredCommand::LightCount);
    }
    // recordLights writes lightCount + 1 records, the last being the ambient light.
    lightCount = std::min<int32_t>(count, MaxLightCount);
    lightsChanged = true;
}

void RSP::setLookAt(uint8_t index, uint32_t address) {
    Record16 record;
    if (!readRecord16(fromSegmentedMasked(address), record)) {
        return;
    }
    // Bytes 8 to 10 are signed direction components.
    const interop::float3 d(float(int8_t(record.byte(8))), float(int8_t(record.byte(9))),
                            float(int8_t(record.byte(10))));
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero-length direction stores the zero vector instead of dividing by zero. Any index other
    // than 1 writes slot 0.
    lookAt[index == 1 ? 1 : 0] = length == 0.0f ? interop::float3() : d / length;
    lookAtChanged = true;
}

void RSP::setLookAtVectors(interop::float3 x, interop::float3 y) {
    lookAt[0] = x;
    lookAt[1] = y;
    lookAtChanged = true;
}

// The values are kept as floats; a fog record is appended at the next vertex load that has fog
// enabled.
void RSP::setFog(int16_t mul, int16_t offset) {
    fogMul = float(mul);
    fogOffset = float(offset);
    fogChanged = true;
}

void RSP::setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // The stored count is levels + 1 in 8 bits, so 255 wraps to 0.
    textureLevels = uint8_t(levels + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

// Image addresses go through fromSegmented, not the masked form that the other reads use.
void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setNoN(bool value) {
    // Setting the same value again returns early and does not flush.
    if (value == noN) {
        return;
    }
    // Triangles drawn so far keep the old clipping.
    state->flush();
    noN = value;
}

} // namespace Vesk
