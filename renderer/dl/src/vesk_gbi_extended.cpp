/*
 * Runs the extended display list commands. noOpHook looks at no-op commands whose low 24 bits of
 * w0 hold Marker, and handles the probe, enable, disable, call and branch requests packed into w1.
 * extendedOp dispatches the other extended commands by the low 24 bits of w0 through Map. Handlers
 * unpack bit fields and forward them to the RSP, the RDP or State. Handlers that span several
 * 64-bit words first check those words with takeCommands, then advance *dl so it rests on the last
 * word they used.
 */
#include "vesk_dl/vesk_gbi_extended.h"

#include <cstring>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_EXTENDED {

namespace {

// The sub-operation sits in the top four bits of w1, and the remaining 28 bits are its argument.
enum NoOpSub : uint32_t {
    Probe = 0,
    Enable = 1,
    Disable = 2,
    Call = 3,
    Branch = 4,
};

// Both assume that state already holds its RSP and RDP.
RSP& rspOf(State* state) { return *state->rsp; }
RDP& rdpOf(State* state) { return *state->rdp; }

// Reads the 16 bits at shift as a signed value: for 0xFFFF0001, shift 16 gives -1 and shift 0
// gives 1.
int16_t s16(uint32_t word, uint32_t shift) { return int16_t(uint16_t(word >> shift)); }

// A command of `count` 64-bit words leaves the walk on its last word. False
// (reported) when its words run past RDRAM; the command is then ignored.
bool takeCommands(State* state, DisplayList** dl, uint32_t count) {
    // The size_t cast makes the multiply happen in the wider type.
    if (!state->inRDRAM(*dl, size_t(count) * sizeof(DisplayList))) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return false;
    }
    return true;
}

// The left and right origins of a rectangle or scissor, the rest default.
ExtendedAlignment originsAlignment(uint32_t left, uint32_t right) {
    // Other fields keep ExtendedAlignment's defaults; the origins taken here are 12-bit fields, so
    // uint16_t holds them whole.
    ExtendedAlignment align;
    align.leftOrigin = uint16_t(left);
    align.rightOrigin = uint16_t(right);
    return align;
}

// Origins in bits 0-11 and 12-23 of w1, the four offsets in the next command.
ExtendedAlignment offsetsAlignment(const DisplayList* c) {
    ExtendedAlignment align = originsAlignment(c[0].p1(0, 12), c[0].p1(12, 12));
    // Each offset is a signed half of the second word, with the high half first.
    align.leftOffset = s16(c[1].w0, 16);
    align.topOffset = s16(c[1].w0, 0);
    align.rightOffset = s16(c[1].w1, 16);
    align.bottomOffset = s16(c[1].w1, 0);
    return align;
}

} // namespace

// Entry i handles extended command i, so inserting an entry renumbers every command after it.
const GBIFunction Map[CommandCount] = {
    noOp,
    print,
    texrectV1,
    fillrectV1,
    setViewportV1,
    setScissorV1,
    setRectAlignV1,
    setViewportAlignV1,
    setScissorAlignV1,
    setRefreshRateV1,
    vertexZTestV1,
    endVertexZTestV1,
    matrixGroupV1,
    popMatrixGroupV1,
    forceUpscale2DV1,
    forceTrueBilerpV1,
    forceScaleLODV1,
    forceBranchV1,
    setRenderToRAMV1,
    editGroupByAddressV1,
    vertexV1,
    pushViewportV1,
    popViewportV1,
    pushScissorV1,
    popScissorV1,
    pushOtherModeV1,
    popOtherModeV1,
    pushCombineV1,
    popCombineV1,
    pushProjectionMatrixV1,
    popProjectionMatrixV1,
    pushEnvColorV1,
    popEnvColorV1,
    pushBlendColorV1,
    popBlendColorV1,
    pushFogColorV1,
    popFogColorV1,
    pushFillColorV1,
    popFillColorV1,
    pushPrimColorV1,
    popPrimColorV1,
    pushGeometryModeV1,
    popGeometryModeV1,
    setDitherNoiseStrengthV1,
    setRDRAMExtendedV1,
    setProjectionMatrixFloatV1,
    setViewMatrixFloatV1,
    setNearClippingV1,
    matrixFloatV1,
    setVertexSegmentV1,
    setTexcoordWrapPointV1,
    setRectAspectV1,
    setScissorAspectV1,
};

void noOpHook(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // Other no-ops pass through untouched.
    if (c->p0(0, 24) != Marker) {
        return;
    }
    const uint32_t arg = c->p1(0, 28);
    switch (c->p1(28, 4)) {
    case Probe: {
        // Tells the list's owner that the renderer understands extended commands.
        const uint32_t address = rspOf(state).fromSegmentedMasked(arg);
        if (!state->rdramView().contains(address, sizeof(uint32_t))) {
            state->reportIgnored(IgnoredCommand::OutsideRDRAM);
            return;
        }
        const uint32_t one = 1;
        std::memcpy(state->rdram + address, &one, sizeof(one));
        break;
    }
    // Enable passes the low 8 bits of the argument.
    case Enable: state->enableExtendedGBI(uint8_t(arg)); break;
    case Disable: state->disableExtendedGBI(); break;
    case Call:
        // Call saves the current command before jumping, so the list can later return past it;
        // Branch saves nothing.
        state->pushReturnAddress(*dl);
        state->continueAt(dl, rspOf(state).fromSegmentedMasked(arg));
        break;
    case Branch: state->continueAt(dl, rspOf(state).fromSegmentedMasked(arg)); break;
    default: break;
    }
}

void extendedOp(State* state, DisplayList** dl) {
    const uint32_t index = (*dl)->p0(0, 24);
    // Unknown command numbers are dropped without a report.
    if (index < CommandCount) {
        Map[index](state, dl);
    }
}

void matrixGroupCommand(State* state, DisplayList** dl, bool editGroup, bool editByAddress) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    // Two words: w1 of the first is the matrix id, and w0 of the second packs the settings.
    const uint32_t id = (*dl)[0].w1;
    const DisplayList& next = (*dl)[1];
    const auto setting = [&next](uint8_t shift, uint8_t bits) { return uint8_t(next.p0(shift, bits)); };
    // Bits 0 to 2 are flags, followed by 2-bit fields and one bit at 19. The arguments follow
    // matrixId's order, not bit order, so the field at bit 22 goes seventh, before the one at bit
    // 15.
    rspOf(state).matrixId(id, next.p0(0, 1) != 0, next.p0(1, 1) != 0, next.p0(2, 1) != 0, setting(3, 2),
                          setting(5, 2), setting(7, 2), setting(9, 2), setting(11, 2), setting(13, 2),
                          setting(22, 2), setting(15, 2), setting(24, 2), setting(17, 2), setting(20, 2),
                          setting(19, 1), editGroup, editByAddress);
    *dl += 1;
}

void noOp(State*, DisplayList**) {}

void print(State*, DisplayList**) {}

void texrectV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 3)) {
        return;
    }
    // Three words: the second holds four signed 16-bit values and the third four more, while w1 of
    // the first carries a 3-bit value in bits 0 to 2 along with the origins.
    const DisplayList* c = *dl;
    const ExtendedAlignment align = originsAlignment(c[0].p1(3, 12), c[0].p1(15, 12));
    rdpOf(state).drawTexRect(s16(c[1].w0, 16), s16(c[1].w0, 0), s16(c[1].w1, 16), s16(c[1].w1, 0),
                             uint8_t(c[0].p1(0, 3)), s16(c[2].w0, 16), s16(c[2].w0, 0), s16(c[2].w1, 16),
                             s16(c[2].w1, 0), c[0].p1(7, 1) != 0, align);
    *dl += 2;
}

void fillrectV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // Origins come from bits 0-11 and 12-23 of w1, and the corners from the second word.
    const ExtendedAlignment align = originsAlignment(c[0].p1(0, 12), c[0].p1(12, 12));
    rdpOf(state).fillRect(s16(c[1].w0, 16), s16(c[1].w0, 0), s16(c[1].w1, 16), s16(c[1].w1, 0), align);
    *dl += 1;
}

void setViewportV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // The viewport address is w1 of the second word, and its 12-bit origin comes from the first;
    // the last two arguments are fixed at zero.
    rspOf(state).setViewport(c[1].w1, uint16_t(c[0].p1(0, 12)), 0, 0);
    *dl += 1;
}

void setScissorV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // Bits 0 and 1 hold a 2-bit value, and the origins start at bits 2 and 14.
    const ExtendedAlignment align = originsAlignment(c[0].p1(2, 12), c[0].p1(14, 12));
    rdpOf(state).setScissor(uint8_t(c[0].p1(0, 2)), s16(c[1].w0, 16), s16(c[1].w0, 0), s16(c[1].w1, 16),
                            s16(c[1].w1, 0), align);
    *dl += 1;
}

void setRectAlignV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    // Two words: origins in the first, the four offsets in the second.
    rdpOf(state).setRectAlign(offsetsAlignment(*dl));
    *dl += 1;
}

void setViewportAlignV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // Only the first two offsets, from w0 of the second word, are used.
    rspOf(state).setViewportAlign(uint16_t(c[0].p1(0, 12)), s16(c[1].w0, 16), s16(c[1].w0, 0));
    *dl += 1;
}

void setScissorAlignV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 3)) {
        return;
    }
    const DisplayList* c = *dl;
    ExtendedAlignment align = offsetsAlignment(c);
    // The bounds come from the third word as unsigned 16-bit halves, so they range from 0 to
    // 65535.
    align.minX = int32_t(c[2].p0(16, 16));
    align.minY = int32_t(c[2].p0(0, 16));
    align.maxX = int32_t(c[2].p1(16, 16));
    align.maxY = int32_t(c[2].p1(0, 16));
    rdpOf(state).setScissorAlign(align);
    *dl += 2;
}

// Single-word commands like this one leave *dl where it is.
void setRefreshRateV1(State* state, DisplayList** dl) { state->setRefreshRate(uint16_t((*dl)->p1(0, 16))); }

void vertexZTestV1(State* state, DisplayList** dl) { rspOf(state).vertexTestZ(uint8_t((*dl)->p1(0, 8))); }

void endVertexZTestV1(State* state, DisplayList**) { rspOf(state).endVertexTestZ(); }

void matrixGroupV1(State* state, DisplayList** dl) { matrixGroupCommand(state, dl, false, false); }

void popMatrixGroupV1(State* state, DisplayList** dl) {
    // The count comes from the low 8 bits of w1 and the flag from bit 8 of w0.
    rspOf(state).popMatrixId(uint8_t((*dl)->p1(0, 8)), (*dl)->p0(8, 1) != 0);
}

void forceUpscale2DV1(State* state, DisplayList** dl) { rdpOf(state).forceUpscale2D((*dl)->p1(0, 1) != 0); }

void forceTrueBilerpV1(State* state, DisplayList** dl) { rdpOf(state).forceTrueBilerp(uint8_t((*dl)->p1(0, 2))); }

void forceScaleLODV1(State* state, DisplayList** dl) { rdpOf(state).forceScaleLOD((*dl)->p1(0, 1) != 0); }

void forceBranchV1(State* state, DisplayList** dl) { rspOf(state).forceBranch((*dl)->p1(0, 1) != 0); }

void setRenderToRAMV1(State* state, DisplayList** dl) { state->setRenderToRAM(uint8_t((*dl)->p1(0, 1))); }

// Same two-word layout as matrixGroupV1, with both edit flags set.
void editGroupByAddressV1(State* state, DisplayList** dl) { matrixGroupCommand(state, dl, true, true); }

void vertexV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // The address comes from w1 of the second word, and two 8-bit fields from bits 8-15 and 0-7 of
    // the first w1.
    rspOf(state).setVertexEXV1(c[1].w1, c[0].p1(8, 8), c[0].p1(0, 8));
    *dl += 1;
}

void pushViewportV1(State* state, DisplayList**) { rspOf(state).pushViewport(); }
void popViewportV1(State* state, DisplayList**) { rspOf(state).popViewport(); }
void pushScissorV1(State* state, DisplayList**) { rdpOf(state).pushScissor(); }
void popScissorV1(State* state, DisplayList**) { rdpOf(state).popScissor(); }
void pushOtherModeV1(State* state, DisplayList**) { rspOf(state).pushOtherMode(); }
void popOtherModeV1(State* state, DisplayList**) { rspOf(state).popOtherMode(); }
void pushCombineV1(State* state, DisplayList**) { rdpOf(state).pushCombine(); }
void popCombineV1(State* state, DisplayList**) { rdpOf(state).popCombine(); }
void pushProjectionMatrixV1(State* state, DisplayList**) { rspOf(state).pushProjectionMatrix(); }
void popProjectionMatrixV1(State* state, DisplayList**) { rspOf(state).popProjectionMatrix(); }
void pushEnvColorV1(State* state, DisplayList**) { rdpOf(state).pushEnvColor(); }
void popEnvColorV1(State* state, DisplayList**) { rdpOf(state).popEnvColor(); }
void pushBlendColorV1(State* state, DisplayList**) { rdpOf(state).pushBlendColor(); }
void popBlendColorV1(State* state, DisplayList**) { rdpOf(state).popBlendColor(); }
void pushFogColorV1(State* state, DisplayList**) { rdpOf(state).pushFogColor(); }
void popFogColorV1(State* state, DisplayList**) { rdpOf(state).popFogColor(); }
void pushFillColorV1(State* state, DisplayList**) { rdpOf(state).pushFillColor(); }
void popFillColorV1(State* state, DisplayList**) { rdpOf(state).popFillColor(); }
void pushPrimColorV1(State* state, DisplayList**) { rdpOf(state).pushPrimColor(); }
void popPrimColorV1(State* state, DisplayList**) { rdpOf(state).popPrimColor(); }
void pushGeometryModeV1(State* state, DisplayList**) { rspOf(state).pushGeometryMode(); }
void popGeometryModeV1(State* state, DisplayList**) { rspOf(state).popGeometryMode(); }

// Unsigned fixed point with 10 fraction bits.
void setDitherNoiseStrengthV1(State* state, DisplayList** dl) {
    // Example: 0x0400 gives 1.0 and 0x0200 gives 0.5; the largest value, 0xFFFF, is just under 64.
    state->setDitherNoiseStrength(float((*dl)->p1(0, 16)) / 1024.0f);
}

void setRDRAMExtendedV1(State* state, DisplayList** dl) { state->setExtendedRDRAM((*dl)->p1(0, 1) != 0); }

void setProjectionMatrixFloatV1(State* state, DisplayList** dl) { rspOf(state).setProjectionMatrixFloat((*dl)->w1); }

void setViewMatrixFloatV1(State* state, DisplayList** dl) { rspOf(state).setViewMatrixFloat((*dl)->w1); }

// Bit 0 set means near clipping on.
void setNearClippingV1(State* state, DisplayList** dl) { rspOf(state).setNoN((*dl)->p1(0, 1) == 0); }

void matrixFloatV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    RSP& rsp = rspOf(state);
    // The low 8 bits of w1 are XORed with rsp.pushMask, so any bit set in the mask is flipped
    // before matrixFloat sees the flags.
    rsp.matrixFloat(c[1].w1, uint8_t(c[0].p1(0, 8) ^ rsp.pushMask));
    *dl += 1;
}

void setVertexSegmentV1(State* state, DisplayList** dl) {
    if (!takeCommands(state, dl, 2)) {
        return;
    }
    const DisplayList* c = *dl;
    // Bit 0 is a flag and bits 1-4 a 4-bit value; both words of the second command pass through
    // unchanged.
    rspOf(state).setVertexSegmentV1(c[0].p1(0, 1) != 0, c[0].p1(1, 4), c[1].w0, c[1].w1);
    *dl += 1;
}

void setTexcoordWrapPointV1(State* state, DisplayList** dl) {
    // Two signed halves of w1, with the high half first.
    state->setTexcoordWrapPoint(s16((*dl)->w1, 16), s16((*dl)->w1, 0));
}

// Only the low 2 bits of w1 are kept.
void setRectAspectV1(State* state, DisplayList** dl) { rdpOf(state).setRectAspect(uint8_t((*dl)->p1(0, 2))); }

void setScissorAspectV1(State* state, DisplayList** dl) { rdpOf(state).setScissorAspect(uint8_t((*dl)->p1(0, 2))); }

} // namespace Vesk::GBI_EXTENDED
