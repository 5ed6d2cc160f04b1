/*
 * Draws a scaled background in bg1Cyc. It clips the scaled frame to the scissor, finds in 10.5
 * fixed point where the visible part starts in the image, sizes a TMEM strip, and locates the
 * first image row and its fraction. It then draws either one rectangle through the framebuffer
 * fast path or a run of strips, each loaded into tile 7 by bg1CycTMEMLoad and drawn from tile 0.
 * loadAddr and wrapRows carry the next row's address and the rows left before the image's bottom
 * from strip to strip. The helpers wrap both back to the top and split a row that crosses the
 * right edge.
 */
#include <algorithm>

#include "vesk_dl/vesk_gbi_s2dex.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_S2DEX {

namespace {

// Division toward minus infinity.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // For -7 / 2, q is -3 and the remainder -1 with differing signs, so the result is -4.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// An address one image row earlier; the segment byte of the image stays.
uint32_t rowBack(uint32_t address, uint32_t lineBytes, uint32_t base) {
    // Only the low 24 bits step back: 0x80000010 less 0x20 gives 0x80FFFFF0.
    return ((address - lineBytes) & 0x00FFFFFFu) | (base & 0xFF000000u);
}

uint16_t rowsLRT(const Bg1CycLoad& load, int32_t rows) {
    // Four units to a row with an inclusive last edge: 8 rows give 31; size 3 always loads with
    // lrt 0.
    return load.siz2 == 3 ? 0 : uint16_t(rows * 4 - 1);
}

// The inclusive last s of a load of 8-byte words at 16 units a word: 81 words give 1280.
uint16_t wordsLRS(uint32_t words) { return uint16_t((words * 16 - 16) & 0xFFF0); }

void loadRows(const Bg1CycLoad& load, uint32_t address, uint16_t lrt, uint32_t words) {
    RDP& rdp = *load.state->rdp;
    // The width is half of lineBytes; the rows land wherever tile 7 points in TMEM.
    rdp.setTextureImage(0, load.siz2, uint16_t(load.lineBytes / 2), address);
    rdp.loadTile(7, 0, 0, wordsLRS(words), lrt);
}

void setTile7(const Bg1CycLoad& load, uint32_t tileLine, uint32_t tmemAddress) {
    load.state->rdp->setTile(7, 0, load.siz2, uint16_t(tileLine), uint16_t(tmemAddress), 0, 0, 0, 0, 0, 0, 0);
}

// The visible part of the background and where its first texel lies.
struct Visible {
    // x0 is the frame's left edge, moved right by the uncovered margin when mirrored. left, right
    // and top are what the scissor cuts off, and width and height are what remains, all in quarter
    // pixels.
    int32_t x0 = 0;
    int32_t left = 0, right = 0, top = 0;
    int32_t width = 0, height = 0;
};

} // namespace

void bg1CycTMEMLoadTile(const Bg1CycLoad& load, uint32_t address, int32_t rows, uint32_t words) {
    loadRows(load, address, rowsLRT(load, rows), words);
}

// Tile 7 must point at the new TMEM address before the load writes there.
void bg1CycTMEMSetAndLoadTile(const Bg1CycLoad& load, uint32_t address, int32_t rows, uint32_t tileLine,
                              uint32_t tmemAddress, uint32_t words) {
    setTile7(load, tileLine, tmemAddress);
    bg1CycTMEMLoadTile(load, address, rows, words);
}

// Loads rows + bilerp image rows from loadAddr, the extra row being the neighbour the filter
// reads, then advances loadAddr and wrapRows by rows.
void bg1CycTMEMLoad(const Bg1CycLoad& load, uint32_t& loadAddr, int32_t& wrapRows, int32_t rows) {
    const int32_t total = rows + load.bilerp;
    const uint32_t lineBytes = load.lineBytes;
    // The common case: every needed row lies before the bottom and, with wrapX set, before the row
    // that crosses the right edge.
    if (wrapRows - load.wrapX >= total) {
        bg1CycTMEMLoadTile(load, loadAddr, total, load.tmemLine);
        loadAddr += uint32_t(rows) * lineBytes;
        wrapRows -= rows;
        return;
    }

    // The strip crosses the image's last row: the rows after it come from the
    // image's first row, on an even TMEM line so that lines stay paired.
    const int32_t after = total - wrapRows;
    if (after >= 1) {
        uint32_t address = load.base + load.xOff;
        int32_t line = wrapRows;
        int32_t count = after;
        // From an odd line the load starts one row earlier and takes one more, so the image's
        // first row still lands on line wrapRows.
        if ((wrapRows & 1) != 0) {
            address = rowBack(address, lineBytes, load.base);
            line--;
            count++;
        }
        bg1CycTMEMSetAndLoadTile(load, address, count, load.tmemLine, uint32_t(line) * load.tmemLine,
                                 load.tmemLine);
    }

    // The last row before the wrap also crosses the image's right edge: its
    // head continues at the image's start.
    if (load.wrapX == 1) {
        int32_t r = wrapRows - load.wrapX;
        uint32_t rowAddress = loadAddr + uint32_t(r) * lineBytes;
        uint32_t headAddress = load.base;
        const bool odd = (r & 1) != 0;
        if (odd) {
            rowAddress = rowBack(rowAddress, lineBytes, load.base);
            headAddress = rowBack(headAddress, lineBytes, load.base);
            r--;
        }
        // tail is the words from xOff to the row's end, and head is the rest of the TMEM line,
        // loaded from the image's start and placed after tail. lrt 3 loads one row; lrt 7 loads
        // two when the row was moved back to an even line.
        const uint32_t tail = (lineBytes - load.xOff) / 8;
        const uint32_t head = load.tmemLine - tail;
        const uint16_t lrt = odd ? 7 : 3;
        setTile7(load, load.tmemLine, uint32_t(r) * load.tmemLine + tail);
        loadRows(load, headAddress, lrt, head);
        setTile7(load, load.tmemLine, uint32_t(r) * load.tmemLine);
        loadRows(load, rowAddress, lrt, tail);
    }

    if (wrapRows - load.wrapX >= 1) {
        bg1CycTMEMSetAndLoadTile(load, loadAddr, wrapRows - load.wrapX, load.tmemLine, 0, load.tmemLine);
    } else {
        setTile7(load, load.tmemLine, 0);
    }

    // Past the bottom the walk restarts at the top. With 240 image rows, wrapRows 5 and rows 8,
    // loadAddr moves to row 3 and wrapRows becomes 237.
    const int32_t before = wrapRows;
    wrapRows -= rows;
    if (wrapRows >= 1) {
        loadAddr += uint32_t(rows) * lineBytes;
    } else {
        loadAddr = load.base + load.xOff + uint32_t(rows - before) * lineBytes;
        wrapRows = load.imageRows - (rows - before);
    }
}

void bg1Cyc(State* state, DisplayList** dl) {
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    const uint32_t address = rsp.fromSegmentedMasked((*dl)->w1);
    if (!state->rdramView().contains(address, uObjScaleBg_t::Bytes)) {
        state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        return;
    }
    const uObjScaleBg_t bg = uObjScaleBg_t::read(state->rdram, address);
    const uint8_t siz = bg.imageSiz & 3;
    const bool mirrored = (bg.imageFlip & 1) != 0;

    // 1. The visible frame: the part of the frame the scaled image covers,
    // clipped to the scissor. Frame quantities wrap as signed 16-bit values.
    const int32_t sW = std::max<int32_t>(bg.scaleW, 1);
    const int32_t sH = std::max<int32_t>(bg.scaleH, 1);
    // exW is how far the frame reaches past the scaled image, rounded to quarters. imageW 1280 at
    // scaleW 1024 covers 1276, so frameW 1280 leaves 4.
    const int16_t exW = int16_t(std::max(0, bg.frameW - ((((int32_t(bg.imageW) << 10) / sW) - 1) & ~3)));
    const int16_t exH = int16_t(std::max(0, bg.frameH - ((((int32_t(bg.imageH) << 10) / sH) - 1) & ~3)));
    const FixedRect& scissor = rdp.scissorStack.top().rect;
    Visible v;
    v.x0 = int16_t(bg.frameX + (mirrored ? exW : 0));
    v.left = int16_t(std::max(0, scissor.ulx - v.x0));
    v.right = int16_t(std::max(0, v.x0 + (bg.frameW - exW) - scissor.lrx));
    v.top = int16_t(std::max(0, scissor.uly - bg.frameY));
    const int16_t bottom = int16_t(std::max(0, bg.frameY + (bg.frameH - exH) - scissor.lry));
    v.width = int16_t(bg.frameW - exW - v.left - v.right);
    v.height = int16_t(bg.frameH - exH - v.top - bottom);
    // Quarter-texel sizes times 8 are in the 10.5 units of x and y.
    const int64_t imageW = int64_t(bg.imageW) * 8;
    const int64_t imageH = int64_t(bg.imageH) * 8;
    // With nothing visible it returns before any sprite command is started.
    if (v.width < 1 || v.height < 1 || imageW == 0 || imageH == 0) {
        return;
    }

    // 2. Where the visible part starts in the image (10.5 units).
    int32_t bilerp = (rsp.objRenderMode & 8) != 0 ? 1 : 0;
    if (state->configuration().fixBilerpMismatch() && ((rdp.otherMode.H >> 12) & 3) != 2) {
        bilerp = 0;
    }
    // A 10.2 clip times a scale with 10 fraction bits, shifted right by 7, lands in 10.5 units.
    int64_t x = bg.imageX + (((mirrored ? v.right : v.left) * int64_t(sW)) >> 7);
    int64_t y = bg.imageY + ((v.top * int64_t(sH)) >> 7);
    int64_t yo = bg.imageYorig;
    // Each whole horizontal wrap moves y and yo down one row (32).
    if (x >= imageW) {
        const int64_t wraps = x / imageW;
        x -= wraps * imageW;
        y += 32 * wraps;
        yo += 32 * wraps;
    }
    // yo moves with y, so y - yo keeps its value.
    if (y >= imageH) {
        const int64_t wraps = y / imageH;
        y -= wraps * imageH;
        yo -= wraps * imageH;
    }

    // 3. The screen span (10.2 units).
    const int32_t xs = v.x0 + v.left;
    const int32_t xe = xs + v.width;
    const int32_t ys = bg.frameY + v.top;
    const int32_t spanTexels = int32_t((int64_t(sW) * v.width) >> 7);
    // wrapX is set when the span plus the filter's neighbour reaches the image's right edge.
    const int32_t wrapX = (x + spanTexels + 32 * bilerp >= imageW) ? 1 : 0;

    // 4. How many image rows one strip of TMEM holds.
    const int64_t texelsPerWord = 512 >> siz;
    int64_t span = 10240;
    int64_t budget = 480;
    if (siz != 3) {
        span = std::min<int64_t>(32 * bilerp + ((int64_t(bg.frameW) * sW) >> 7), imageW);
        budget = bg.imageFmt == 2 ? 256 : 512;
    }
    // A row's words, rounded up, plus one. A 320-texel span (10240) at size 2 needs 81, so a 512
    // budget holds 6 rows, or 5 with bilerp.
    const int64_t tmemLine = (span + texelsPerWord - 1) / texelsPerWord + 1;
    // A line that fills TMEM still loads one row per strip.
    const int64_t rowsPerStrip = std::max<int64_t>(1, budget / tmemLine - bilerp);

    // 5. The first image row and the fraction of it above the frame.
    const int64_t K = (rowsPerStrip << 20) / sH;
    const int64_t M = floorDiv((y - yo) * 32, sH) * 1024;
    const int64_t k = floorDiv(M, K);
    const int64_t rem = M - ((k * K) & ~int64_t(0x3FF));
    const int64_t f = (rem >> 10) * sH;
    const int32_t tFrac = int32_t((f >> 5) & 0x1F);
    const int64_t lineOff = f >> 10;
    const int32_t imageRows = bg.imageH >> 2;
    // yo's whole rows come from its unsigned bits, and the row is then wrapped once into range.
    int64_t startRow = k * rowsPerStrip + int64_t(uint32_t(int32_t(yo)) >> 5) + lineOff;
    if (startRow < 0) startRow += imageRows;
    if (startRow >= imageRows) startRow -= imageRows;

    // 6. Addresses.
    Bg1CycLoad load;
    load.state = state;
    load.base = rsp.fromSegmented(bg.imagePtr);
    // xOff is the byte offset of the word holding x, and lineBytes is a row's bytes: 320 texels at
    // size 2 make 80 words, 640 bytes.
    load.xOff = uint32_t((x / texelsPerWord) * 8);
    load.lineBytes = uint32_t(((imageW / texelsPerWord) & 0x1FFF) * 8);
    load.imageRows = imageRows;
    load.tmemLine = uint32_t(tmemLine);
    load.siz2 = siz == 3 ? 3 : 2;
    load.bilerp = bilerp;
    load.wrapX = wrapX;
    const uint32_t rowStart = load.base + (load.xOff & 0xFFF8);
    uint32_t loadAddr = rowStart + uint32_t(startRow) * load.lineBytes;
    // sStart is x's place in its first word, negated past the span when mirrored.
    const int32_t texelInWord = int32_t(x & (texelsPerWord - 1));
    const int32_t sStart = mirrored ? -(texelInWord + spanTexels) : texelInWord;

    // 7. Tiles: 7 loads, 0 samples.
    rdp.setTile(7, 0, load.siz2, uint16_t(tmemLine), 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, siz, uint16_t(tmemLine), 0, uint8_t(bg.imagePal), 1, 1, 15, 15, 0, 0);

    // 8. The whole background as one rectangle when a replacement or a
    // framebuffer copy can stand for it.
    if (state->configuration().framebufferFastPath()) {
        const uint16_t lrs = uint16_t(bg.imageW + sStart);
        const uint16_t lrt = uint16_t(bg.imageH + tFrac);
        rdp.setTextureImage(0, load.siz2, uint16_t(load.lineBytes / 2), loadAddr);
        rdp.setTileSize(0, uint16_t(sStart), uint16_t(tFrac), lrs, lrt);
        uint64_t hash = 0;
        const bool replaced = rdp.loadTileReplacementCheck(7, uint16_t(sStart), uint16_t(tFrac), lrs, lrt, siz,
                                                           bg.imageFmt, bg.imageLoad, bg.imagePal, hash);
        const bool copied = replaced || rdp.loadTileCopyCheck(7, uint16_t(sStart), uint16_t(tFrac), lrs, lrt);
        state->startSpriteCommand(hash);
        if (copied) {
            rdp.setTileReplacementHash(0, hash);
            rdp.loadTile(7, uint16_t(sStart), uint16_t(tFrac), lrs, lrt);
            // The top edge is rounded down to a whole pixel.
            const int32_t top = ys & 0xFFFC;
            rdp.drawTexRect(xs, top, xe, top + v.height, 0, int16_t(sStart), int16_t(tFrac), int16_t(sW),
                            int16_t(sH), false);
            rdp.clearTileReplacementHash(0);
            state->endSpriteCommand();
            return;
        }
    }

    // 9. Strips: load as many rows as fit, draw the output rows they cover.
    rdp.setTileSize(0, 0, 0, 0, 0);
    int32_t wrapRows = int32_t(imageRows - startRow);
    if (v.height >= 4) {
        const auto drawStrip = [&](int32_t y0, int32_t rows, int32_t t) {
            rdp.drawTexRect(xs, y0 * 4, xe, (y0 + rows) * 4, 0, int16_t(sStart), int16_t(t), int16_t(sW),
                            int16_t(sH), false);
        };
        // Steps over rows without loading them, wrapping to the top. With 240 rows, wrapRows 3 and
        // 5 rows skipped, loadAddr moves to row 2 and wrapRows becomes 238.
        const auto skipRows = [&](int64_t rows) {
            wrapRows -= int32_t(rows);
            if (wrapRows > 0) {
                loadAddr += uint32_t(rows) * load.lineBytes;
            } else {
                loadAddr = rowStart - uint32_t(wrapRows) * load.lineBytes;
                wrapRows += imageRows;
            }
        };
        int32_t y0 = ys >> 2;
        int32_t rowsLeft = v.height >> 2;
        // R tracks screen position with 10 fraction bits, and R >> 10 is the output rows a strip
        // covers. The first strip starts lineOff rows in, so it loads d rows and draws from tFrac.
        const int64_t kK = (k * K) & 0x3FF;
        int64_t R = K + kK - rem;
        const int64_t d = rowsPerStrip - lineOff;
        // A strip covering no whole output row is skipped without a load.
        if ((R >> 10) >= 1) {
            const int32_t n = int32_t(R >> 10);
            R = (kK + K) & 0x3FF;
            const int32_t hi = rowsLeft - n;
            int64_t rows = d;
            int32_t stripRows = n;
            // When the strip covers more rows than are left, only the image rows reaching the
            // frame's bottom are loaded, at most one strip.
            if (hi < 0) {
                rows = std::min<int64_t>(rowsPerStrip, d + ((int64_t(hi) * sH) >> 10) + 1);
                stripRows = rowsLeft;
            }
            bg1CycTMEMLoad(load, loadAddr, wrapRows, int32_t(rows));
            drawStrip(y0, stripRows, tFrac);
            y0 += stripRows;
            rowsLeft = hi;
        } else {
            skipRows(d);
        }
        // Later strips begin on a row boundary and draw from t = 0. R keeps the leftover fraction
        // and carries it into the next strip's count.
        while (rowsLeft > 0) {
            R += K;
            if ((R >> 10) > 0) {
                const int32_t n = int32_t(R >> 10);
                R &= 0x3FF;
                const int32_t hi = rowsLeft - n;
                int64_t rows = rowsPerStrip;
                int32_t stripRows = n;
                if (hi < 0) {
                    rows = std::min<int64_t>(rowsPerStrip, rowsPerStrip + 1 + ((int64_t(hi) * sH) >> 10));
                    stripRows = rowsLeft;
                }
                bg1CycTMEMLoad(load, loadAddr, wrapRows, int32_t(rows));
                drawStrip(y0, stripRows, 0);
                y0 += stripRows;
                rowsLeft = hi;
            } else {
                skipRows(rowsPerStrip);
            }
        }
    }

    // The strip path ends the sprite command here; the fast path ends it before its return.
    state->endSpriteCommand();
}

} // namespace Vesk::GBI_S2DEX
