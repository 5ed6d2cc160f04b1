/*
 * Decodes F3DEX2 commands. setup does not call F3D's setup: it writes F3DEX2's own opcode numbers,
 * borrowing F3D's list control, half-word and image decoders and F3DEX's vertex edit, cull, branch
 * and microcode load. moveWord and moveMem take byte offsets where F3D takes indices. The
 * other-mode commands unpack a packed length and shift before making the same RSP calls as F3D.
 * reset sets every clip ratio to 2 and runs both on reset and on microcode load.
 */
#include "vesk_dl/vesk_gbi_f3dex.h"

#include <algorithm>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DEX2 {

namespace {

RSP& rspOf(State* state) { return *state->rsp; }

// The encoding (length - 1, 32 - shift - length) turned back into length and shift.
void otherModeField(const DisplayList* c, uint32_t& length, uint32_t& shift) {
    const int32_t l = int32_t(c->p0(0, 8));
    const int32_t s = int32_t(c->p0(8, 8));
    length = uint32_t(l + 1);
    // Example: a field of length 2 at shift 4 is encoded as l = 1 and s = 26, and decodes to
    // length 2 and shift 31 - 1 - 26 = 4. If l + s is above 31, the shift clamps to 0 instead of
    // wrapping.
    shift = uint32_t(std::max(0, 31 - l - s));
}

constexpr uint32_t MoveMemViewport = 8;
constexpr uint32_t MoveMemLight = 10;
constexpr uint32_t MoveMemMatrix = 14;
// Look-at and light records are 24 bytes apart; two look-ats come first.
constexpr uint32_t LightRecordBytes = 24;
// Offsets below 48 address the two look-ats; lights start at offset 48.
constexpr uint32_t LookAtBytes = 2 * LightRecordBytes;

} // namespace

void setup(GBI* gbi) {
    gbi->setConstants(GBIConstantStyle::F3DEX2);
    gbi->reset = reset;
    gbi->resetFromLoad = reset;
    GBIFunction* map = gbi->map;
    map[0x01] = vertex;
    map[0x02] = GBI_F3DEX::modifyVertex;
    map[0x03] = GBI_F3DEX::cullDl;
    map[0x04] = GBI_F3DEX::branchZ;
    map[0x05] = tri1;
    map[0x06] = tri2;
    map[0x07] = quad;
    map[0x08] = line3D;
    map[0xD5] = special1;
    map[0xD6] = dmaIO;
    map[0xD7] = texture;
    map[0xD8] = popMatrix;
    map[0xD9] = geometryMode;
    map[0xDA] = matrix;
    map[0xDB] = moveWord;
    map[0xDC] = moveMem;
    map[0xDD] = GBI_F3DEX::loadUCode;
    map[0xDE] = GBI_F3D::runDl;
    map[0xDF] = GBI_F3D::endDl;
    map[0xE0] = GBI_EXTENDED::noOpHook;
    map[0xE1] = GBI_F3D::rdpHalf1;
    map[0xE2] = setOtherModeL;
    map[0xE3] = setOtherModeH;
    map[0xEF] = setOtherMode;
    map[0xF1] = GBI_F3D::rdpHalf2;
    map[0xFD] = GBI_F3D::setTextureImage;
    map[0xFE] = GBI_F3D::setDepthImage;
    map[0xFF] = GBI_F3D::setColorImage;
}

void reset(State* state) { rspOf(state).setClipRatioAll(2); }

void vertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // Example: an end slot of 16 with a count of 4 loads slots 12 to 15.
    const uint32_t count = c->p0(12, 8);
    // An end index below the count names no slot; the RSP ignores it.
    rspOf(state).setVertex(c->w1, count, c->p0(1, 7) - count);
}

void tri1(State* state, DisplayList** dl) { GBI_F3DEX::drawTriangleOf(state, (*dl)->w0); }

void tri2(State* state, DisplayList** dl) {
    GBI_F3DEX::drawTriangleOf(state, (*dl)->w0);
    GBI_F3DEX::drawTriangleOf(state, (*dl)->w1);
}

// A quad is encoded the same way as two triangles, so tri2 decodes it.
void quad(State* state, DisplayList** dl) { tri2(state, dl); }

void line3D(State*, DisplayList**) {}

void special1(State* state, DisplayList** dl) {
    const GBI* gbi = state->external.interpreter->currentGBI;
    // The model-view-projection product is recomputed only when the current GBI's hVariant is 1
    // and bits 0-7 of w0 equal 1; otherwise nothing happens.
    if (gbi != nullptr && gbi->hVariant == 1 && (*dl)->p0(0, 8) == 1) {
        rspOf(state).computeModelViewProj();
    }
}

void dmaIO(State*, DisplayList**) {}

void texture(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).setTexture(uint8_t(c->p0(8, 3)), uint8_t(c->p0(11, 3)), uint8_t(c->p0(1, 7)),
                            uint16_t(c->p1(16, 16)), uint16_t(c->p1(0, 16)));
}

// One matrix per 64 bytes.
void popMatrix(State* state, DisplayList** dl) { rspOf(state).popMatrix((*dl)->w1 >> 6); }

// The bits 0-23 of w0 and w1 go to one RSP call, where F3D uses separate clear and set commands.
void geometryMode(State* state, DisplayList** dl) {
    rspOf(state).modifyGeometryMode((*dl)->p0(0, 24), (*dl)->w1);
}

void matrix(State* state, DisplayList** dl) {
    RSP& rsp = rspOf(state);
    // The flag byte is XORed with the RSP's pushMask, so flag bits set in the mask are inverted
    // before the RSP sees them.
    rsp.matrix((*dl)->w1, uint8_t((*dl)->p0(0, 8) ^ rsp.pushMask));
}

void moveWord(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    const uint32_t offset = c->p0(0, 16);
    RSP& rsp = rspOf(state);
    switch (c->p0(16, 8)) {
    case 0: rsp.insertMatrix(offset, c->w1); break;
    // Example: w1 = 72 gives 3 lights. Unlike F3D, no one is subtracted.
    case 2: rsp.setLightCount(uint8_t(c->w1 / LightRecordBytes)); break;
    case 4: rsp.setClipRatioEdge(uint8_t((offset - 4) >> 3), int16_t(c->p1(0, 16))); break;
    // The segment number is bits 2-5 of the offset, so offset 0x18 selects segment 6.
    case 6: rsp.setSegment(c->p0(2, 4), c->w1); break;
    case 8: rsp.setFog(int16_t(c->p1(16, 16)), int16_t(c->p1(0, 16))); break;
    // Example: offset 48 gives light color 2.
    case 10: rsp.setLightColor(uint8_t(offset / LightRecordBytes), c->w1); break;
    case 12: rsp.setModelViewProjChanged(c->w1 == 0); break;
    // 14, the perspective normalisation, changes nothing the renderer uses.
    default: break;
    }
}

void moveMem(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    RSP& rsp = rspOf(state);
    switch (c->p0(0, 8)) {
    case MoveMemViewport: rsp.setViewport(c->w1); break;
    case MoveMemLight: {
        // Example: offset 48 gives n = (48 * 171) >> 12 = 2, which is light 0; offset 24 gives n =
        // 1, the second look-at. The largest offset, 248, gives 10, the same as 248 / 24 rounded
        // down.
        const uint32_t offset = 8 * c->p0(8, 5);
        // offset / 24 as the microcode computes it.
        const uint32_t n = (offset * 171) >> 12;
        if (offset < LookAtBytes) {
            rsp.setLookAt(uint8_t(n), c->w1);
        } else {
            rsp.setLight(uint8_t(n - 2), c->w1);
        }
        break;
    }
    case MoveMemMatrix: rsp.forceMatrix(c->w1); break;
    default: break;
    }
}

void setOtherModeL(State* state, DisplayList** dl) {
    uint32_t length, shift;
    otherModeField(*dl, length, shift);
    rspOf(state).setOtherModeL(length, shift, (*dl)->w1);
}

void setOtherModeH(State* state, DisplayList** dl) {
    uint32_t length, shift;
    otherModeField(*dl, length, shift);
    rspOf(state).setOtherModeH(length, shift, (*dl)->w1);
}

// Replaces both other-mode words in one call: the bits 0-23 of w0 and the whole of w1.
void setOtherMode(State* state, DisplayList** dl) { rspOf(state).setOtherMode((*dl)->p0(0, 24), (*dl)->w1); }

} // namespace Vesk::GBI_F3DEX2
