#pragma once
// The sprite command families S2DEX and S2DEX2: backgrounds turned into
// sequences of RDP texture-image, tile, load and texture-rectangle operations
// the way the sprite microcode issues them (a copied background and a scaled
// one drawn in strips that fit TMEM), the object render mode, and object
// texture loads cached by status words.

#include <cstdint>

#include "vesk_dl/vesk_display_list.h"

namespace Vesk {

struct GBI;

namespace GBI_S2DEX {

// The scaled background record of bg1Cyc, decoded from its N64 layout (40
// bytes). Units: 10.2 for frame and image sizes, 10.5 for imageX, imageY and
// imageYorig, 5.10 for the scales.
struct uObjScaleBg_t {
    uint16_t imageX = 0;
    uint16_t imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0;
    uint16_t imageY = 0;
    uint16_t imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t imagePtr = 0;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0;
    uint8_t imageSiz = 0;
    uint16_t imagePal = 0;
    uint16_t imageFlip = 0;
    uint16_t scaleW = 0;
    uint16_t scaleH = 0;
    int32_t imageYorig = 0;
    // The copy background's strip height (uObjBg, offset 30) shares the
    // place of scaleH.
    uint16_t tmemH() const { return scaleH; }

    static constexpr uint32_t Bytes = 40;
    // Reads the record at an RDRAM address; the caller checks the range.
    static uObjScaleBg_t read(const uint8_t* rdram, uint32_t address);
};

// The texture-load record (24 bytes) of the object load commands.
struct uObjTxtr {
    uint32_t type = 0;
    uint32_t image = 0;
    uint16_t tmem = 0;
    uint16_t tsize = 0;
    uint16_t tline = 0;
    uint16_t sid = 0;
    uint32_t flag = 0;
    uint32_t mask = 0;

    static constexpr uint32_t Bytes = 24;
    // Reads the record from bytes laid out as RDRAM holds them.
    static uObjTxtr read(const uint8_t* bytes);
};

// What one strip load of the scaled background works with.
struct Bg1CycLoad {
    State* state = nullptr;
    uint32_t base = 0;
    uint32_t lineBytes = 0;
    uint32_t xOff = 0;
    int32_t imageRows = 0;
    uint32_t tmemLine = 0;
    uint8_t siz2 = 2;
    int32_t bilerp = 0;
    int32_t wrapX = 0;
};

// vesk_gbi_s2dex.cpp
void setup(GBI* gbi);
// Object render mode 0.
void reset(State* state);
void bgCopy(State* state, DisplayList** dl);
void objRenderMode(State* state, DisplayList** dl);
// Index 8, the microcode's status word, is not modelled.
void moveWord(State* state, DisplayList** dl);
// With a half-word-1 command after it, the pair is a texture rectangle.
void rdpHalf0(State* state, DisplayList** dl);
// The four load commands draw nothing; they load the texture of their record.
void objLoadTxtr(State* state, DisplayList** dl);
void objLoadTxSprite(State* state, DisplayList** dl);
void objLoadTxRect(State* state, DisplayList** dl);
void objLoadTxRectR(State* state, DisplayList** dl);
void doLoadTxtr(State* state, const uObjTxtr& txtr);

// vesk_gbi_s2dex_bg.cpp
void bg1Cyc(State* state, DisplayList** dl);
// Loads rows + bilerp image rows for one strip, wrapping at the image's last
// row and, with wrapX, at its right edge; advances loadAddr and wrapRows.
void bg1CycTMEMLoad(const Bg1CycLoad& load, uint32_t& loadAddr, int32_t& wrapRows, int32_t rows);
void bg1CycTMEMLoadTile(const Bg1CycLoad& load, uint32_t address, int32_t rows, uint32_t words);
void bg1CycTMEMSetAndLoadTile(const Bg1CycLoad& load, uint32_t address, int32_t rows, uint32_t tileLine,
                              uint32_t tmemAddress, uint32_t words);

} // namespace GBI_S2DEX

namespace GBI_S2DEX2 {

// vesk_gbi_s2dex2.cpp
void setup(GBI* gbi);
// Object render mode, object-record buffer and status words back to 0.
void reset(State* state);
void resetFromLoad(State* state);
void moveWord(State* state, DisplayList** dl);
void rdpHalf0(State* state, DisplayList** dl);

} // namespace GBI_S2DEX2

} // namespace Vesk
