/*
 * Handles the S2DEX display-list commands. setup fills the GBI's opcode table with the local
 * handlers and with shared F3D, F3DEX, RDP and extended ones. The object texture loads copy a
 * record from RDRAM into rsp.objRecordBuffer and decode it. They then turn it into RDP
 * texture-image, tile and load calls, skipping a load when its status word already carries its
 * flag. bgCopy decodes a background record and sets tile 7 for loading and tile 0 for drawing. It
 * then draws one rectangle when the framebuffer fast path finds a replacement or copy, or else a
 * run of TMEM-sized strips.
 */
#include "vesk_dl/vesk_gbi_s2dex.h"

#include <cstring>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk::GBI_S2DEX {

namespace {

// The copy background's strips are drawn at one texel per pixel.
constexpr int16_t CopyDsdx = 0x1000;
constexpr int16_t CopyDtdy = 0x400;
// The image format that halves the strip height in bgCopy.
constexpr uint8_t ColorIndexed = 2;
// Values of the low six bits of uObjTxtr::type that choose the RDP load in doLoadTxtr; any other
// value loads nothing.
constexpr uint8_t LoadTLUT = 0x30;
constexpr uint8_t LoadBlock = 0x33;
constexpr uint8_t LoadTile = 0x34;

// Reads the halfword unsigned, so sizes such as imageW run from 0 to 65535 instead of going
// negative.
uint16_t u16At(const uint8_t* base, uint32_t offset) { return uint16_t(guest::halfAt(base, offset)); }

// Loads image rows t to t + rows into tile 7 and draws them at the same offset below frameY from
// tile 0 at s = t = 0. There are 4 units to a row and the lower-right edges are inclusive, hence
// the - 4. Each strip overwrites the last in TMEM, so it is loaded just before it is drawn, and
// bgCopy must already have set tile 0's size.
void drawCopyStrip(State* state, const uObjScaleBg_t& bg, int32_t t, int32_t rows) {
    RDP& rdp = *state->rdp;
    rdp.loadTile(7, 0, uint16_t(t), uint16_t(bg.imageW - 4), uint16_t(t + rows - 4));
    rdp.drawTexRect(bg.frameX, bg.frameY + t, bg.frameX + bg.frameW - 4, bg.frameY + t + rows - 4, 0, 0, 0,
                    CopyDsdx, CopyDtdy, false);
}

} // namespace

// Decodes the background record at RDRAM address a; the caller checks that the whole record lies
// in RDRAM. frameX and frameY keep their sign, the other halfwords are read unsigned, and
// imageYorig is a signed word.
uObjScaleBg_t uObjScaleBg_t::read(const uint8_t* rdram, uint32_t a) {
    uObjScaleBg_t bg;
    bg.imageX = u16At(rdram, a + 0);
    bg.imageW = u16At(rdram, a + 2);
    bg.frameX = guest::halfAt(rdram, a + 4);
    bg.frameW = u16At(rdram, a + 6);
    bg.imageY = u16At(rdram, a + 8);
    bg.imageH = u16At(rdram, a + 10);
    bg.frameY = guest::halfAt(rdram, a + 12);
    bg.frameH = u16At(rdram, a + 14);
    bg.imagePtr = guest::wordAt(rdram, a + 16);
    bg.imageLoad = u16At(rdram, a + 20);
    bg.imageFmt = guest::byteAt(rdram, a + 22);
    bg.imageSiz = guest::byteAt(rdram, a + 23);
    bg.imagePal = u16At(rdram, a + 24);
    bg.imageFlip = u16At(rdram, a + 26);
    bg.scaleW = u16At(rdram, a + 28);
    bg.scaleH = u16At(rdram, a + 30);
    bg.imageYorig = int32_t(guest::wordAt(rdram, a + 32));
    return bg;
}

// Decodes from the start of a buffer copied from RDRAM, which keeps RDRAM's host word order so the
// same accessors apply.
uObjTxtr uObjTxtr::read(const uint8_t* bytes) {
    uObjTxtr txtr;
    txtr.type = guest::wordAt(bytes, 0);
    txtr.image = guest::wordAt(bytes, 4);
    txtr.tmem = u16At(bytes, 8);
    txtr.tsize = u16At(bytes, 10);
    txtr.tline = u16At(bytes, 12);
    txtr.sid = u16At(bytes, 14);
    txtr.flag = guest::wordAt(bytes, 16);
    txtr.mask = guest::wordAt(bytes, 20);
    return txtr;
}

// 0xC1 to 0xC4 all reach the same texture load, and moveWord and rdpHalf0 are local filters in
// front of the F3D and RDP handlers.
void setup(GBI* gbi) {
    gbi->setConstants(GBIConstantStyle::F3D);
    gbi->reset = reset;
    GBIFunction* map = gbi->map;
    map[0x00] = GBI_EXTENDED::noOpHook;
    map[0x01] = bg1Cyc;
    map[0x02] = bgCopy;
    map[0x06] = GBI_F3D::runDl;
    map[0xAF] = GBI_F3DEX::loadUCode;
    map[0xB1] = objRenderMode;
    map[0xB3] = GBI_F3D::rdpHalf2;
    map[0xB4] = GBI_F3D::rdpHalf1;
    map[0xB8] = GBI_F3D::endDl;
    map[0xB9] = GBI_F3D::setOtherModeL;
    map[0xBA] = GBI_F3D::setOtherModeH;
    map[0xBC] = moveWord;
    map[0xC1] = objLoadTxtr;
    map[0xC2] = objLoadTxSprite;
    map[0xC3] = objLoadTxRect;
    map[0xC4] = objLoadTxRectR;
    map[0xE4] = rdpHalf0;
    map[0xFD] = GBI_F3D::setTextureImage;
    map[0xFE] = GBI_F3D::setDepthImage;
    map[0xFF] = GBI_F3D::setColorImage;
}

// Only the render mode is cleared; the texture status words and the record buffer keep their
// contents.
void reset(State* state) { state->rsp->setObjRenderMode(0); }

void objRenderMode(State* state, DisplayList** dl) { state->rsp->setObjRenderMode((*dl)->w1); }

void moveWord(State* state, DisplayList** dl) {
    // A word move whose p0(0, 8) field is 8 is dropped; every other one goes to the F3D handler.
    if ((*dl)->p0(0, 8) != 8) {
        GBI_F3D::moveWord(state, dl);
    }
}

void rdpHalf0(State* state, DisplayList** dl) {
    // Runs as a texture rectangle only when the next command is 0xB4, which setup maps to
    // rdpHalf1. The two-command range check comes first so that reading dl[1] stays inside RDRAM.
    if (state->inRDRAM(*dl, 2 * sizeof(DisplayList)) && (*dl)[1].commandByte() == 0xB4) {
        GBI_RDP::texrect(state, dl);
    }
}

void objLoadTxtr(State* state, DisplayList** dl) {
    RSP& rsp = *state->rsp;
    // The count byte holds the record's size minus one: 0xFF is 256 bytes.
    const uint32_t bytes = (*dl)->p0(0, 8) + 1;
    const uint32_t address = rsp.fromSegmentedMasked((*dl)->w1);
    // A record reaching past RDRAM is dropped before anything is copied, so the status words stay
    // as they were.
    if (!state->rdramView().contains(address, bytes)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return;
    }
    std::memcpy(rsp.objRecordBuffer, state->rdram + address, bytes);
    doLoadTxtr(state, uObjTxtr::read(rsp.objRecordBuffer));
}

// The sprite and rectangle variants only load the texture here; none of them draws.
void objLoadTxSprite(State* state, DisplayList** dl) { objLoadTxtr(state, dl); }

void objLoadTxRect(State* state, DisplayList** dl) { objLoadTxtr(state, dl); }

void objLoadTxRectR(State* state, DisplayList** dl) { objLoadTxtr(state, dl); }

void doLoadTxtr(State* state, const uObjTxtr& txtr) {
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    // The record names one of four status words (sid 0, 4, 8 or 12); a load
    // naming another is made every time and remembered nowhere.
    const uint32_t statusIndex = txtr.sid / 4u;
    if (statusIndex < RSP::ObjTextureStatusWords) {
        uint32_t& status = rsp.objTextureStatus[statusIndex];
        // A load is skipped when the masked status equals flag, e.g. mask 0xFF, flag 0x12, status
        // 0x3412. A flag with bits outside the mask never matches, so its load is always made.
        if ((status & txtr.mask) == txtr.flag) {
            return;
        }
        // Only the masked bits change: status 0x3400 becomes 0x3412 with that mask and flag, so
        // the same load is skipped next time.
        status = (status & ~txtr.mask) | (txtr.flag & txtr.mask);
    }

    rdp.setTextureImage(0, 2, uint16_t(txtr.tsize + 1), rsp.fromSegmented(txtr.image));
    const uint32_t a = txtr.type << 8;
    // b is tsize + 1 masked by type's bits 16 to 23, sign-extended: 0xFF there keeps all of it and
    // 0 drops it.
    const uint32_t b = uint32_t(txtr.tsize + 1) & uint32_t(int32_t(int8_t(txtr.type >> 16)));
    const uint32_t c = txtr.tmem | (b << 7);
    // d holds c with type's bits 8 to 15 moved to bits 16 to 23. setTile takes format from d's
    // bits 21 up, size from bits 19 and 20, line from bits 9 to 17 and TMEM address from c's low
    // nine bits. The fields overlap: tmem 0 and b 4 give c 0x200 and a line of 1.
    const uint32_t d = c | (a & 0xFF0000);
    rdp.setTile(7, uint8_t(d >> 21), uint8_t((d >> 19) & 3), uint16_t((d >> 9) & 0x1FF), uint16_t(c & 0x1FF), 0, 0,
                0, 0, 0, 0, 0);

    // e >> 12 is (tsize & 0x3FF) << 2 ORed with tline's top four bits: tsize 0x7F and tline 0x0800
    // give 0x1FC.
    const uint32_t e = ((uint32_t(txtr.tsize) & 0x3FF) << 14) | txtr.tline;
    // Any other type sets the texture image and tile and loads nothing, though the status word was
    // already updated.
    switch (txtr.type & 0x3F) {
    case LoadTLUT: rdp.loadTLUT(7, 0, 0, uint16_t(e >> 12), 0); break;
    case LoadBlock: rdp.loadBlock(7, 0, 0, uint16_t(e >> 12), uint16_t(txtr.tline & 0xFFF)); break;
    case LoadTile: rdp.loadTile(7, 0, 0, uint16_t(e >> 12), uint16_t(txtr.tline & 0xFFF)); break;
    default: break;
    }
}

void bgCopy(State* state, DisplayList** dl) {
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    const uint32_t address = rsp.fromSegmentedMasked((*dl)->w1);
    if (!state->rdramView().contains(address, uObjScaleBg_t::Bytes)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return;
    }
    const uObjScaleBg_t bg = uObjScaleBg_t::read(state->rdram, address);
    const uint8_t siz = bg.imageSiz & 3;
    // The tile line is imageW shifted by siz + 2, or by 4 for size 3: imageW 1280 gives 320, 160,
    // 80 and 80 for sizes 0 to 3.
    const uint16_t line = uint16_t(siz == 3 ? bg.imageW >> 4 : bg.imageW >> (siz + 2));
    const uint8_t palette = uint8_t(bg.imagePal);
    // The width is imageW >> 2, one unit per texel instead of four.
    rsp.setTextureImage(bg.imageFmt, siz, uint16_t(bg.imageW >> 2), bg.imagePtr);
    rdp.setTile(7, bg.imageFmt, siz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, siz, line, 0, palette, 0, 0, 0, 0, 0, 0);

    const uint16_t lrs = uint16_t(bg.imageW - 4);
    const uint16_t lrt = uint16_t(bg.imageH - 4);
    if (state->configuration().framebufferFastPath()) {
        uint64_t hash = 0;
        // hash is filled by the replacement check and goes to startSpriteCommand even when neither
        // check succeeds.
        const bool replaced =
            rdp.loadTileReplacementCheck(7, 0, 0, lrs, lrt, siz, bg.imageFmt, bg.imageLoad, bg.imagePal, hash);
        const bool copied = replaced || rdp.loadTileCopyCheck(7, 0, 0, lrs, lrt);
        state->startSpriteCommand(hash);
        if (copied) {
            // The hash sits on tile 0 only for this draw, so later draws from tile 0 do not carry
            // it.
            rdp.setTileReplacementHash(0, hash);
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            rdp.drawTexRect(bg.frameX, bg.frameY, bg.frameX + bg.frameW - 4, bg.frameY + bg.frameH - 4, 0, 0, 0,
                            CopyDsdx, CopyDtdy, false);
            rdp.clearTileReplacementHash(0);
            state->endSpriteCommand();
            return;
        }
    }

    // Strips as tall as TMEM holds; a colour-indexed image keeps half of TMEM
    // for its palette. The last strip may be shorter.
    const int32_t strip = bg.imageFmt == ColorIndexed ? bg.tmemH() >> 1 : bg.tmemH();
    const int32_t imageH = bg.imageH;
    // A strip under 4 units holds no whole row, and nothing is drawn.
    if (strip >= 4) {
        rdp.setTileSize(0, 0, 0, lrs, uint16_t(strip - 4));
        // For imageH 960 and strip 128, whole is 7 and rest 64, so a last strip of 16 rows
        // follows.
        const int32_t whole = imageH / strip;
        for (int32_t i = 0; i < whole; i++) {
            drawCopyStrip(state, bg, int32_t(uint16_t(strip * i)), strip);
        }
        const int32_t rest = imageH - whole * strip;
        // A remainder of less than one row is dropped.
        if (rest >= 4) {
            drawCopyStrip(state, bg, int32_t(uint16_t(strip * whole)), rest);
        }
    }
    state->endSpriteCommand();
}

} // namespace Vesk::GBI_S2DEX
