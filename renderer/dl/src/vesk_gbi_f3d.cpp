/*
 * Decodes F3D display-list commands into calls on the RSP model held by the state. setup writes
 * each decoder into the GBI's opcode table at its command byte and installs reset as the reset
 * hook. Other families run this setup first and then overwrite some slots, so a change here
 * reaches them too. Most decoders only unpack bit fields of the command words w0 and w1. runDl,
 * endDl and the matrix form of moveMem also move the command pointer they are given, which changes
 * where decoding continues.
 */
#include "vesk_dl/vesk_gbi_f3d.h"

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3D {

namespace {

// Every decoder in this file reaches the RSP through here, so state->rsp must be set before any
// F3D command is decoded.
RSP& rspOf(State* state) { return *state->rsp; }

// Triangle indices are vertex-buffer byte offsets of 10-byte vertices.
uint32_t index10(uint32_t byte) { return byte / 10; }

// Move-memory indices of the look-at vectors and the eight lights.
constexpr uint32_t MoveMemViewport = 0x80;
constexpr uint32_t MoveMemLookAtY = 0x82;
constexpr uint32_t MoveMemLookAtX = 0x84;
// Light slots are two indices apart, so the even indices 0x86 to 0x94 cover light 0 to light 7.
constexpr uint32_t MoveMemLight0 = 0x86;
constexpr uint32_t MoveMemLight7 = 0x94;
constexpr uint32_t MoveMemMatrix = 0x9E;
// The RSP keeps 40 bytes per vertex.
constexpr uint32_t RSPVertexBytes = 40;

} // namespace

// Only the listed opcodes are written; any other slot keeps whatever the map already held.
void setup(GBI* gbi) {
    gbi->setConstants(GBIConstantStyle::F3D);
    gbi->reset = reset;
    GBIFunction* map = gbi->map;
    map[0x00] = GBI_EXTENDED::noOpHook;
    map[0x01] = matrix;
    map[0x03] = moveMem;
    map[0x04] = vertex;
    map[0x06] = runDl;
    map[0x09] = sprite2DBase;
    map[0xB3] = rdpHalf2;
    map[0xB4] = rdpHalf1;
    map[0xB5] = quad;
    map[0xB6] = clearGeometryMode;
    map[0xB7] = setGeometryMode;
    map[0xB8] = endDl;
    map[0xB9] = setOtherModeL;
    map[0xBA] = setOtherModeH;
    map[0xBB] = texture;
    map[0xBC] = moveWord;
    map[0xBD] = popMatrix;
    map[0xBE] = cullDl;
    map[0xBF] = tri1;
    map[0xC0] = GBI_RDP::noOp;
    map[0xFD] = setTextureImage;
    map[0xFE] = setDepthImage;
    map[0xFF] = setColorImage;
}

void reset(State* state) {
    // Restores the look-at pair to Y along (0,1,0) and X along (1,0,0), and the fog pair to 256
    // and 0, the same values moveWord case 8 could set.
    rspOf(state).setLookAtVectors({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    rspOf(state).setFog(256, 0);
}

// The byte in bits 16-23 of w0 goes to the RSP as the matrix flags, and w1 is the matrix address.
void matrix(State* state, DisplayList** dl) { rspOf(state).matrix((*dl)->w1, uint8_t((*dl)->p0(16, 8))); }

void moveMem(State* state, DisplayList** dl) {
    const uint32_t index = (*dl)->p0(16, 8);
    const uint32_t address = (*dl)->w1;
    RSP& rsp = rspOf(state);
    if (index == MoveMemViewport) {
        rsp.setViewport(address);
    } else if (index == MoveMemLookAtY) {
        rsp.setLookAt(1, address);
    } else if (index == MoveMemLookAtX) {
        rsp.setLookAt(0, address);
    } else if (index >= MoveMemLight0 && index <= MoveMemLight7 && (index & 1) == 0) {
        rsp.setLight(uint8_t((index - MoveMemLight0) / 2), address);
    } else if (index == MoveMemMatrix) {
        rsp.forceMatrix(address);
        // The forced matrix arrives as four move commands; this one takes all four.
        State::skipCommands(dl, 3);
    }
}

void vertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // Bits 20-23 hold the count minus one and bits 16-19 the first slot, so 0x2F in bits 16-23
    // loads 3 vertices starting at slot 15.
    rspOf(state).setVertex(c->w1, c->p0(20, 4) + 1, c->p0(16, 4));
}

// If bit 16 is clear, the call is a subroutine call: the return address is pushed so endDl can
// come back to it. If the bit is set, it is a plain jump. Either way, the segmented address in w1
// is resolved by the RSP and becomes the next command.
void runDl(State* state, DisplayList** dl) {
    DisplayList* command = *dl;
    if (command->p0(16, 1) == 0) {
        state->pushReturnAddress(command);
    }
    state->continueAt(dl, rspOf(state).fromSegmentedMasked(command->w1));
}

void sprite2DBase(State*, DisplayList**) {}

void rdpHalf2(State* state, DisplayList** dl) { state->rdpHalf2 = (*dl)->w1; }

// F3DEX branchZ and loadUCode and F3DZEX2 branchW read this stored value, so this command must
// come before them.
void rdpHalf1(State* state, DisplayList** dl) { state->rdpHalf1 = (*dl)->w1; }

// Splits the quad a, b, c, d into the triangles (a, b, c) and (a, c, d), which share the diagonal
// a to c. Each byte of w1 is a vertex index times 10.
void quad(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    const uint32_t a = index10(c->p1(24, 8)), b = index10(c->p1(16, 8));
    const uint32_t cc = index10(c->p1(8, 8)), d = index10(c->p1(0, 8));
    rspOf(state).drawIndexedTri(a, b, cc);
    rspOf(state).drawIndexedTri(a, cc, d);
}

void clearGeometryMode(State* state, DisplayList** dl) { rspOf(state).clearGeometryMode((*dl)->w1); }

void setGeometryMode(State* state, DisplayList** dl) { rspOf(state).setGeometryMode((*dl)->w1); }

// popReturnAddress decides where decoding resumes; what it returns when nothing was pushed depends
// on State.
void endDl(State* state, DisplayList** dl) { *dl = state->popReturnAddress(); }

// In F3D, bits 0-7 hold the length and bits 8-15 the shift, taken as they stand; F3DEX2 has to
// decode its packed form into this same order.
void setOtherModeL(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).setOtherModeL(c->p0(0, 8), c->p0(8, 8), c->w1);
}

void setOtherModeH(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).setOtherModeH(c->p0(0, 8), c->p0(8, 8), c->w1);
}

// Takes the 3-bit fields at bits 8 and 11 and the byte at bit 0 of w0, together with the two
// 16-bit halves of w1. F3DEX2 reads its byte field as 7 bits from bit 1.
void texture(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).setTexture(uint8_t(c->p0(8, 3)), uint8_t(c->p0(11, 3)), uint8_t(c->p0(0, 8)),
                            uint16_t(c->p1(16, 16)), uint16_t(c->p1(0, 16)));
}

void moveWord(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    const uint32_t offset = c->p0(8, 16);
    RSP& rsp = rspOf(state);
    switch (c->p0(0, 8)) {
    // Example: w1 = 0x60 gives (0x60 >> 5) - 1 = 2 lights.
    case 2: rsp.setLightCount(uint8_t((c->w1 >> 5) - 1)); break;
    // Example: offset 0x0C gives (0x0C - 4) >> 3 = edge 1.
    case 4: rsp.setClipRatioEdge(uint8_t((offset - 4) >> 3), int16_t(c->p1(0, 16))); break;
    case 6: rsp.setSegment(c->p0(10, 4), c->w1); break;
    case 8: rsp.setFog(int16_t(c->p1(16, 16)), int16_t(c->p1(0, 16))); break;
    // Example: offset 0x40 gives light 2 (0x40 >> 5).
    case 10: rsp.setLightColor(uint8_t(offset >> 5), c->w1); break;
    // Example: offset 85 gives vertex 2, byte 5, since each RSP vertex is 40 bytes.
    case 12: rsp.modifyVertex(uint16_t(offset / RSPVertexBytes), uint16_t(offset % RSPVertexBytes), c->w1); break;
    default: break;
    }
}

void popMatrix(State* state, DisplayList** dl) {
    // A projection pop (w1 = 1) is not modelled.
    if ((*dl)->w1 == 0) {
        rspOf(state).popMatrix(1);
    }
}

void cullDl(State*, DisplayList**) {}

// Bytes 2, 1 and 0 of w1 are the three vertex offsets; byte 3 is not read.
void tri1(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).drawIndexedTri(index10(c->p1(16, 8)), index10(c->p1(8, 8)), index10(c->p1(0, 8)));
}

void setTextureImage(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // The 12-bit field is stored minus one, so 0x13F is passed as 320. F3DEX2 reuses this decoder
    // and the two below it.
    rspOf(state).setTextureImage(uint8_t(c->p0(21, 3)), uint8_t(c->p0(19, 2)), uint16_t(c->p0(0, 12) + 1), c->w1);
}

void setDepthImage(State* state, DisplayList** dl) { rspOf(state).setDepthImage((*dl)->w1); }

void setColorImage(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rspOf(state).setColorImage(uint8_t(c->p0(21, 3)), uint8_t(c->p0(19, 2)), uint16_t(c->p0(0, 12) + 1), c->w1);
}

} // namespace Vesk::GBI_F3D
