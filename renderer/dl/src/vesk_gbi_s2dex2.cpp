/*
 * Sets up the S2DEX2 command numbering, under which S2DEX's object, background and render-mode
 * handlers answer to new opcodes. The table also takes F3DEX2 constants and other-mode handlers,
 * plus local filters for word moves and rdpHalf0. reset and resetFromLoad both clear the render
 * mode, the record buffer and the texture status words, so status matches start again from zero.
 */
#include <algorithm>
#include <iterator>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_gbi_s2dex.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_S2DEX2 {

void setup(GBI* gbi) {
    gbi->setConstants(GBIConstantStyle::F3DEX2);
    gbi->reset = reset;
    gbi->resetFromLoad = resetFromLoad;
    GBIFunction* map = gbi->map;
    map[0x05] = GBI_S2DEX::objLoadTxtr;
    map[0x06] = GBI_S2DEX::objLoadTxSprite;
    map[0x07] = GBI_S2DEX::objLoadTxRect;
    map[0x08] = GBI_S2DEX::objLoadTxRectR;
    map[0x09] = GBI_S2DEX::bg1Cyc;
    map[0x0A] = GBI_S2DEX::bgCopy;
    map[0x0B] = GBI_S2DEX::objRenderMode;
    map[0xDB] = moveWord;
    map[0xDD] = GBI_F3DEX::loadUCode;
    map[0xDE] = GBI_F3D::runDl;
    map[0xDF] = GBI_F3D::endDl;
    map[0xE0] = GBI_EXTENDED::noOpHook;
    map[0xE1] = GBI_F3D::rdpHalf1;
    map[0xE2] = GBI_F3DEX2::setOtherModeL;
    map[0xE3] = GBI_F3DEX2::setOtherModeH;
    map[0xE4] = rdpHalf0;
    map[0xEF] = GBI_F3DEX2::setOtherMode;
    map[0xF1] = GBI_F3D::rdpHalf2;
    map[0xFD] = GBI_F3D::setTextureImage;
    map[0xFE] = GBI_F3D::setDepthImage;
    map[0xFF] = GBI_F3D::setColorImage;
}

void reset(State* state) {
    RSP& rsp = *state->rsp;
    rsp.setObjRenderMode(0);
    std::fill(std::begin(rsp.objRecordBuffer), std::end(rsp.objRecordBuffer), 0);
    std::fill(std::begin(rsp.objTextureStatus), std::end(rsp.objTextureStatus), 0);
}

void resetFromLoad(State* state) { reset(state); }

void moveWord(State* state, DisplayList** dl) {
    // The same filter as in S2DEX with the field read at p0(16, 8): a value of 8 is dropped,
    // others go to the F3DEX2 handler.
    if ((*dl)->p0(16, 8) != 8) {
        GBI_F3DEX2::moveWord(state, dl);
    }
}

void rdpHalf0(State* state, DisplayList** dl) {
    // Taken as a texture rectangle only when the next command is 0xE1, which setup maps to
    // rdpHalf1.
    if (state->inRDRAM(*dl, 2 * sizeof(DisplayList)) && (*dl)[1].commandByte() == 0xE1) {
        GBI_RDP::texrect(state, dl);
    }
}

} // namespace Vesk::GBI_S2DEX2
