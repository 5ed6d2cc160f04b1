// The sprite families: object texture loads with their status words, the
// copied background in strips, and the scaled background's strips, wraps,
// mirroring and bilinear rows, through the S2DEX and S2DEX2 maps.

#include <numeric>

#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

constexpr uint32_t Record = 0x2000;
constexpr uint32_t Image = 0x40000;

struct Background {
    uint16_t imageX = 0, imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0;
    uint16_t imageY = 0, imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t imagePtr = Image;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0, imageSiz = 2;
    uint16_t imagePal = 0, imageFlip = 0;
    // For the copy background: scaleH is tmemH.
    uint16_t scaleW = 0x400, scaleH = 0x400;
    int32_t imageYorig = 0;
};

struct Sprites : test::FamilyFixture {
    Sprites() {
        use(GBIUCode::S2DEX);
        setImages();
        rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
        configuration.fastPath = false;
    }

    void putBackground(const Background& bg) {
        putHalf(Record + 0, int16_t(bg.imageX));
        putHalf(Record + 2, int16_t(bg.imageW));
        putHalf(Record + 4, bg.frameX);
        putHalf(Record + 6, int16_t(bg.frameW));
        putHalf(Record + 8, int16_t(bg.imageY));
        putHalf(Record + 10, int16_t(bg.imageH));
        putHalf(Record + 12, bg.frameY);
        putHalf(Record + 14, int16_t(bg.frameH));
        putWord(Record + 16, bg.imagePtr);
        putHalf(Record + 20, int16_t(bg.imageLoad));
        putByte(Record + 22, bg.imageFmt);
        putByte(Record + 23, bg.imageSiz);
        putHalf(Record + 24, int16_t(bg.imagePal));
        putHalf(Record + 26, int16_t(bg.imageFlip));
        putHalf(Record + 28, int16_t(bg.scaleW));
        putHalf(Record + 30, int16_t(bg.scaleH));
        putWord(Record + 32, uint32_t(bg.imageYorig));
    }

    // The rectangles drawn since the workload began: one game call each.
    std::vector<FixedRect> rectangles() {
        state.flush();
        std::vector<FixedRect> rects;
        if (work().pairCount == 0) return rects;
        const FramebufferPair& pair = work().pairs[work().pairCount - 1];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            for (uint32_t c = 0; c < pair.projections[j].gameCallCount; c++) {
                rects.push_back(pair.projections[j].gameCalls[c].callDesc.rect);
            }
        }
        return rects;
    }

    static int32_t rowsOf(const std::vector<FixedRect>& rects) {
        return std::accumulate(rects.begin(), rects.end(), 0,
                               [](int32_t sum, const FixedRect& r) { return sum + (r.lry - r.uly) / 4; });
    }

    std::vector<LoadOperation> loads() const { return services.queue.slots[services.queue.cursor].data.loadOperations; }

    void newWorkload() {
        queue.advanceToNextWorkload();
        work().begin(0);
    }

    // Rows a tile load brings into TMEM.
    static uint32_t rowsLoaded(const LoadOperation& op) { return (op.lrt >> 2) - (op.ult >> 2) + 1; }
};

} // namespace

TEST_F(Sprites, ObjectLoadsAreSkippedWhileTheirStatusHolds) {
    // A tile load of a 16-wide image: type 0x34, status 4, flag 1 under mask 3.
    const auto putTxtr = [&](uint16_t sid) {
        putWord(Record + 0, 0x00000034);
        putWord(Record + 4, Image);
        putHalf(Record + 8, 0x20);
        putHalf(Record + 10, 15);
        putHalf(Record + 12, 0x3C);
        putHalf(Record + 14, int16_t(sid));
        putWord(Record + 16, 1);
        putWord(Record + 20, 3);
    };
    putTxtr(4);
    walkConsumed("load", {command(0xC1000017, Record)});
    ASSERT_EQ(loads().size(), 1u);
    EXPECT_EQ(loads()[0].type, LoadOperation::Type::Tile);
    EXPECT_EQ(loads()[0].texture.address, Image);
    EXPECT_EQ(loads()[0].texture.width, 16);
    EXPECT_EQ(loads()[0].tile.tmem, 0x20);
    EXPECT_EQ(rsp.objTextureStatus[1], 1u);
    // The sprite and rectangle forms load the same way; with the status in
    // place, nothing.
    walkConsumed("load again", {command(0xC2000017, Record), command(0xC3000017, Record), command(0xC4000017, Record)});
    EXPECT_EQ(loads().size(), 1u);

    // S2DEX2's reset clears the status: it loads again.
    use(GBIUCode::S2DEX2);
    walkConsumed("S2DEX2 load", {command(0x05000017, Record)});
    EXPECT_EQ(loads().size(), 2u);

    // A status id beyond the four words loads every time and keeps nothing.
    putTxtr(16);
    walkConsumed("unbounded status", {command(0x05000017, Record), command(0x05000017, Record)});
    EXPECT_EQ(loads().size(), 4u);

    // The count byte is the record size minus one: 0xFF copies 256 bytes.
    for (uint32_t i = 24; i < 256; i++) putByte(Record + i, uint8_t(i));
    std::fill(std::begin(rsp.objRecordBuffer), std::end(rsp.objRecordBuffer), 0);
    walkConsumed("whole buffer", {command(0x050000FF, Record)});
    EXPECT_EQ(rsp.objRecordBuffer[255], memory[Record + 255]);
    std::fill(std::begin(rsp.objRecordBuffer), std::end(rsp.objRecordBuffer), 0);
    walkConsumed("record only", {command(0x05000017, Record)});
    EXPECT_EQ(rsp.objRecordBuffer[24 ^ 3], 0);
}

TEST_F(Sprites, SmallHandlers) {
    walkConsumed("render mode", {command(0xB1000000, 0x8)});
    EXPECT_EQ(rsp.objRenderMode, 8u);
    // Move word 8 is the microcode's status word; others are F3D's.
    walkConsumed("status word", {command(0xBC000008, 5)});
    walkConsumed("segment", {command(0xBC001406, 0x7000)});
    EXPECT_EQ(rsp.segments[5], 0x7000u);
    // Half word 0 followed by half word 1 is a texture rectangle.
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    walkConsumed("texture rectangle", {command(0xE4100100, 0), operand(0), command(0xB3000000, 0x04000400)},
                 true);
    EXPECT_EQ(state.drawCall.rectDsdx, 0x400);
    EXPECT_EQ(rectangles().size(), 1u);
    use(GBIUCode::S2DEX2);
    walkConsumed("S2DEX2 status word", {command(0xDB080000, 5)});
    walkConsumed("S2DEX2 segment", {command(0xDB060014, 0x6000)});
    EXPECT_EQ(rsp.segments[5], 0x6000u);
    EXPECT_EQ(rsp.objRenderMode, 0u);
}

TEST_F(Sprites, CopiedBackgroundsDrawInStripsThatFitTMEM) {
    // A colour-indexed image: strips of half of tmemH (32 rows), so 16 rows.
    const struct {
        uint16_t rows;
        std::vector<int32_t> strips;
    } cases[] = {
        {64, {16, 16, 16, 16}},
        {70, {16, 16, 16, 16, 6}},
        {10, {10}},
    };
    for (const auto& c : cases) {
        newWorkload();
        Background bg;
        bg.imageW = bg.frameW = 64 << 2;
        bg.imageH = bg.frameH = uint16_t(c.rows << 2);
        bg.imageFmt = 2;
        bg.imageSiz = 1;
        bg.scaleH = 32 << 2;
        putBackground(bg);
        walkConsumed("copy", {command(0x02000000, Record)});
        const std::vector<FixedRect> rects = rectangles();
        std::vector<int32_t> heights;
        for (const FixedRect& r : rects) heights.push_back((r.lry - r.uly + 4) / 4);
        EXPECT_EQ(heights, c.strips) << c.rows;
    }
    // A strip height under one row draws nothing.
    newWorkload();
    Background flat;
    flat.imageW = flat.frameW = 64 << 2;
    flat.imageH = flat.frameH = 16 << 2;
    flat.scaleH = 0;
    putBackground(flat);
    walkConsumed("no strips", {command(0x02000000, Record)});
    EXPECT_TRUE(rectangles().empty());
}

TEST_F(Sprites, FastPathDrawsOneRectangleFromAFramebufferCopy) {
    configuration.fastPath = true;
    framebuffers.add(Image, 2, 64, 64, 5);
    Background bg;
    bg.imageW = bg.frameW = 64 << 2;
    bg.imageH = bg.frameH = 64 << 2;
    bg.scaleH = 16 << 2;
    putBackground(bg);
    walkConsumed("copy", {command(0x02000000, Record)});
    EXPECT_EQ(rectangles().size(), 1u);
    use(GBIUCode::S2DEX2);
    newWorkload();
    walkConsumed("scaled", {command(0x09000000, Record)});
    EXPECT_EQ(rectangles().size(), 1u);
}

TEST_F(Sprites, ScaledBackgroundStripsCoverTheFrame) {
    Background bg;
    bg.imageW = bg.frameW = 64 << 2;
    bg.imageH = bg.frameH = 64 << 2;
    putBackground(bg);
    walkConsumed("scaled", {command(0x01000000, Record)});
    const std::vector<FixedRect> rects = rectangles();
    // The frame beyond the image's scaled size is one pixel: 63 rows in
    // strips of 30 rows (17 TMEM words a line).
    EXPECT_EQ(rowsOf(rects), 63);
    EXPECT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].lry - rects[0].uly, 30 * 4);
    EXPECT_EQ(rdp.tiles[0].line, 17);
    EXPECT_EQ(state.spriteCommand, 0u);

    // Entirely left of the scissor: nothing.
    newWorkload();
    rdp.setScissor(0, 100 << 2, 0, 320 << 2, 240 << 2);
    walkConsumed("hidden", {command(0x01000000, Record)});
    EXPECT_TRUE(rectangles().empty());
}

TEST_F(Sprites, MirroredBackgroundsStartAtTheNegatedEnd) {
    Background bg;
    bg.imageW = bg.frameW = 64 << 2;
    bg.imageH = bg.frameH = 8 << 2;
    bg.imageFlip = 1;
    putBackground(bg);
    walkConsumed("mirrored", {command(0x01000000, Record)});
    ASSERT_FALSE(rectangles().empty());
    // s = -(visible width in texels x 32) = -(63 x 32): the first corner's s is -63.
    EXPECT_EQ(work().data.rawTexcoords[0], -63.0f);
}

TEST_F(Sprites, RowsPastTheImageEndWrapToItsFirstRowOnAnEvenLine) {
    for (const uint32_t startRow : {60u, 61u}) {
        newWorkload();
        Background bg;
        bg.imageW = bg.frameW = 64 << 2;
        bg.imageH = bg.frameH = 64 << 2;
        bg.imageY = uint16_t(startRow * 32);
        putBackground(bg);
        walkConsumed("wrap", {command(0x01000000, Record)});
        const std::vector<LoadOperation> ops = loads();
        ASSERT_GE(ops.size(), 2u);
        // 128 bytes a row, 17 TMEM words a line; rows after the wrap come
        // first, at the even line at or below the rows left before it.
        const uint32_t rowsBefore = 64 - startRow;
        const uint32_t line = rowsBefore & ~1u;
        EXPECT_EQ(ops[0].tile.tmem, line * 17) << startRow;
        EXPECT_EQ(ops[0].texture.address, Image - (rowsBefore - line) * 128) << startRow;
        EXPECT_EQ(ops[1].tile.tmem, 0) << startRow;
        EXPECT_EQ(ops[1].texture.address, Image + startRow * 128) << startRow;
        EXPECT_EQ(rowsLoaded(ops[1]), rowsBefore) << startRow;
    }
}

TEST_F(Sprites, BilinearBackgroundsLoadOneRowMorePerStrip) {
    Background bg;
    bg.imageW = bg.frameW = 64 << 2;
    bg.imageH = bg.frameH = 64 << 2;
    putBackground(bg);
    rsp.setObjRenderMode(8);
    const struct {
        uint32_t filter;
        bool fix;
        uint32_t extra;
    } cases[] = {{0x2000, true, 1}, {0x0000, true, 0}, {0x0000, false, 1}};
    for (const auto& c : cases) {
        newWorkload();
        rdp.setOtherMode(c.filter, 0);
        configuration.fixBilerp = c.fix;
        walkConsumed("bilinear", {command(0x01000000, Record)});
        const std::vector<FixedRect> rects = rectangles();
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(rowsLoaded(loads()[0]), uint32_t((rects[0].lry - rects[0].uly) / 4) + c.extra) << c.filter;
    }
}

TEST_F(Sprites, ALineThatFillsTMEMStillLoadsARowPerStrip) {
    // A 4-bit image 4096 texels wide: one line takes more than the palette's
    // half of TMEM.
    Background bg;
    bg.imageW = bg.frameW = 0x4000;
    bg.imageH = bg.frameH = 4 << 2;
    bg.imageFmt = 2;
    bg.imageSiz = 0;
    putBackground(bg);
    walkConsumed("wide", {command(0x01000000, Record)});
    const std::vector<FixedRect> rects = rectangles();
    EXPECT_EQ(rowsOf(rects), 3);
    for (const FixedRect& r : rects) EXPECT_EQ(r.lry - r.uly, 4);
}
