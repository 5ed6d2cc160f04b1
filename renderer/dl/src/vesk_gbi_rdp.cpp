/*
 * Decodes RDP commands, either as whole command bytes inside high-level display lists or as 6-bit
 * opcodes in raw RDP streams. setup walks one entry table, choosing for each entry either the
 * high-level or the raw handler, placed at the full byte or at byte & 0x3F. Raw mode also sends
 * opcodes 0x08-0x0F to the triangle decoder. Most handlers unpack bit fields of w0 and w1 into one
 * RDP call. Texture rectangles differ, because their extra operands come in later command words.
 */
#include "vesk_dl/vesk_gbi_rdp.h"

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_RDP {

namespace {

// Pairs one command byte with its high-level and raw handlers; only the texture rectangles use
// different functions for the two.
struct Entry {
    uint8_t byte;
    GBIFunction hle;
    GBIFunction raw;
};

// Full command bytes of high-level lists; raw streams index by byte AND 0x3F.
constexpr Entry Entries[] = {
    {0x00, noOp, noOp},
    {0xE4, texrect, texrectLLE},
    {0xE5, texrectFlip, texrectFlipLLE},
    {0xE6, loadSync, loadSync},
    {0xE7, pipeSync, pipeSync},
    {0xE8, tileSync, tileSync},
    {0xE9, fullSync, fullSync},
    {0xEA, setKeyGB, setKeyGB},
    {0xEB, setKeyR, setKeyR},
    {0xEC, setConvert, setConvert},
    {0xED, setScissor, setScissor},
    {0xEE, setPrimDepth, setPrimDepth},
    {0xEF, setOtherMode, setOtherMode},
    {0xF0, loadTLUT, loadTLUT},
    {0xF2, setTileSize, setTileSize},
    {0xF3, loadBlock, loadBlock},
    {0xF4, loadTile, loadTile},
    {0xF5, setTile, setTile},
    {0xF6, fillRect, fillRect},
    {0xF7, setFillColor, setFillColor},
    {0xF8, setFogColor, setFogColor},
    {0xF9, setBlendColor, setBlendColor},
    {0xFA, setPrimColor, setPrimColor},
    {0xFB, setEnvColor, setEnvColor},
    {0xFC, setCombine, setCombine},
    {0xFD, setTextureImage, setTextureImage},
    {0xFE, setDepthImage, setDepthImage},
    {0xFF, setColorImage, setColorImage},
};

// Opcodes 0x08 to 0x0F: triangles with any combination of shade, texture and depth.
constexpr uint8_t FirstTriangle = 0x08;
constexpr uint8_t LastTriangle = 0x0F;

// Every RDP decoder reaches the RDP through here, so state->rdp must be set first.
RDP& rdpOf(State* state) { return *state->rdp; }

void drawTexRect(State* state, const DisplayList* dl, uint32_t coordinates, uint32_t steps, bool flip) {
    // Bits 12-23 and 0-11 of w1 and then of w0 are the corner coordinates, and bits 24-26 of w1
    // are the tile. Coordinates and steps each carry two signed 16-bit halves, high half first.
    rdpOf(state).drawTexRect(int32_t(dl->p1(12, 12)), int32_t(dl->p1(0, 12)), int32_t(dl->p0(12, 12)),
                             int32_t(dl->p0(0, 12)), uint8_t(dl->p1(24, 3)), int16_t(coordinates >> 16),
                             int16_t(coordinates), int16_t(steps >> 16), int16_t(steps), flip);
}

// The two following commands are the RDP half words; their command bytes are
// not looked at.
void texrectHLE(State* state, DisplayList** dl, bool flip) {
    DisplayList* command = *dl;
    // The command and its two half words are bounds-checked before command[1] and command[2] are
    // read. If they fall outside RDRAM, the command is reported and skipped, and *dl stays on it.
    if (!state->inRDRAM(command, 3 * sizeof(DisplayList))) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return;
    }
    drawTexRect(state, command, command[1].w1, command[2].w1, flip);
    *dl = command + 2;
}

// In raw streams, the coordinates and steps sit in the single following word, as its w0 and w1.
// This path neither checks that word against RDRAM nor moves *dl.
void texrectRaw(State* state, DisplayList** dl, bool flip) {
    const DisplayList* command = *dl;
    drawTexRect(state, command, command[1].w0, command[1].w1, flip);
}

// The load and tile-size commands share their operand layout; a block load
// carries dxt where the others carry lrt.
void callWithTileRange(State* state, const DisplayList* c,
                       void (RDP::*operation)(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t)) {
    (rdpOf(state).*operation)(uint8_t(c->p1(24, 3)), uint16_t(c->p0(12, 12)), uint16_t(c->p0(0, 12)),
                              uint16_t(c->p1(12, 12)), uint16_t(c->p1(0, 12)));
}

} // namespace

void setup(GBI* gbi, bool hle) {
    // Example: the 0xE4 entry lands at 0xE4 in high-level mode and at 0xE4 & 0x3F = 0x24 in raw
    // mode.
    for (const Entry& entry : Entries) {
        if (hle) {
            gbi->map[entry.byte] = entry.hle;
        } else {
            gbi->map[entry.byte & 0x3F] = entry.raw;
        }
    }
    // The eight opcodes cover every combination of the shade, texture and depth flags; high-level
    // mode leaves these slots untouched.
    if (!hle) {
        for (uint32_t opcode = FirstTriangle; opcode <= LastTriangle; opcode++) {
            gbi->map[opcode] = tri;
        }
    }
}

void noOp(State*, DisplayList**) {}

void texrect(State* state, DisplayList** dl) { texrectHLE(state, dl, false); }

void texrectFlip(State* state, DisplayList** dl) { texrectHLE(state, dl, true); }

void texrectLLE(State* state, DisplayList** dl) { texrectRaw(state, dl, false); }

void texrectFlipLLE(State* state, DisplayList** dl) { texrectRaw(state, dl, true); }

void loadSync(State*, DisplayList**) {}

void pipeSync(State*, DisplayList**) {}

void tileSync(State*, DisplayList**) {}

void fullSync(State* state, DisplayList**) {
    // Runs the state's full sync, then raises the DP interrupt.
    state->fullSync();
    state->dpInterrupt();
}

void setKeyGB(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setKeyGB(c->p1(24, 8), c->p1(16, 8), c->p0(12, 12), c->p1(8, 8), c->p1(0, 8), c->p0(0, 12));
}

void setKeyR(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setKeyR(c->p1(8, 8), c->p1(0, 8), c->p1(16, 12));
}

void setConvert(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // The third coefficient spans both words: w0 bits 0-3 form its top 4 bits and w1 bits 27-31
    // its low 5, giving 9 bits like the other coefficients.
    rdpOf(state).setConvert(int32_t(c->p0(13, 9)), int32_t(c->p0(4, 9)), int32_t((c->p0(0, 4) << 5) | c->p1(27, 5)),
                            int32_t(c->p1(18, 9)), int32_t(c->p1(9, 9)), int32_t(c->p1(0, 9)));
}

void setScissor(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setScissor(uint8_t(c->p1(24, 2)), int32_t(c->p0(12, 12)), int32_t(c->p0(0, 12)),
                            int32_t(c->p1(12, 12)), int32_t(c->p1(0, 12)));
}

void setPrimDepth(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setPrimDepth(uint16_t(c->p1(16, 16)), uint16_t(c->p1(0, 16)));
}

void setOtherMode(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setOtherMode(c->p0(0, 24), c->w1);
}

void loadTLUT(State* state, DisplayList** dl) { callWithTileRange(state, *dl, &RDP::loadTLUT); }

void setTileSize(State* state, DisplayList** dl) { callWithTileRange(state, *dl, &RDP::setTileSize); }

void loadBlock(State* state, DisplayList** dl) { callWithTileRange(state, *dl, &RDP::loadBlock); }

void loadTile(State* state, DisplayList** dl) { callWithTileRange(state, *dl, &RDP::loadTile); }

void setTile(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setTile(uint8_t(c->p1(24, 3)), uint8_t(c->p0(21, 3)), uint8_t(c->p0(19, 2)), uint16_t(c->p0(9, 9)),
                         uint16_t(c->p0(0, 9)), uint8_t(c->p1(20, 4)), uint8_t(c->p1(18, 2)), uint8_t(c->p1(8, 2)),
                         uint8_t(c->p1(14, 4)), uint8_t(c->p1(4, 4)), uint8_t(c->p1(10, 4)), uint8_t(c->p1(0, 4)));
}

void fillRect(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).fillRect(int32_t(c->p1(12, 12)), int32_t(c->p1(0, 12)), int32_t(c->p0(12, 12)),
                          int32_t(c->p0(0, 12)));
}

void setFillColor(State* state, DisplayList** dl) { rdpOf(state).setFillColor((*dl)->w1); }

void setFogColor(State* state, DisplayList** dl) { rdpOf(state).setFogColor((*dl)->w1); }

void setBlendColor(State* state, DisplayList** dl) { rdpOf(state).setBlendColor((*dl)->w1); }

void setPrimColor(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // The byte at bit 0 and the 5-bit field at bit 8 of w0 come with the color in w1.
    rdpOf(state).setPrimColor(uint8_t(c->p0(0, 8)), uint8_t(c->p0(8, 5)), c->w1);
}

void setEnvColor(State* state, DisplayList** dl) { rdpOf(state).setEnvColor((*dl)->w1); }

void setCombine(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // w1 becomes the high 32 bits and w0 the low 32 bits of the combiner value.
    rdpOf(state).setCombine((uint64_t(c->w1) << 32) | c->w0);
}

void setTextureImage(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // Same fields as F3D's decoder, but the result goes to the RDP instead of the RSP.
    rdpOf(state).setTextureImage(uint8_t(c->p0(21, 3)), uint8_t(c->p0(19, 2)), uint16_t(c->p0(0, 12) + 1), c->w1);
}

void setDepthImage(State* state, DisplayList** dl) { rdpOf(state).setDepthImage((*dl)->w1); }

void setColorImage(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    rdpOf(state).setColorImage(uint8_t(c->p0(21, 3)), uint8_t(c->p0(19, 2)), uint16_t(c->p0(0, 12) + 1), c->w1);
}

// Decodes with a limit of 256 words and continues at the returned pointer. For a non-triangle or
// over-long command, that pointer is the command itself.
void tri(State* state, DisplayList** dl) { *dl = decodeTriangles(state, *dl, 256); }

} // namespace Vesk::GBI_RDP
