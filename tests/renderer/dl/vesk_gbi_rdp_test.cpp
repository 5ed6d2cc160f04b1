// The RDP command handlers, in high-level lists (under F3D) and in raw RDP
// streams: operands reach the RDP, texture rectangles read their coordinates
// from where each form carries them, and every command consumes its words.

#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

// Where raw streams are written, apart from the addresses the high-level walks use.
constexpr uint32_t RawStream = 0xD0000;

struct RDPCommands : test::FamilyFixture {
    RDPCommands() {
        // F3D supplies the map for the high-level walks.
        use(GBIUCode::F3D);
        rdp.setGBI();
        setImages();
    }

    // Walks raw RDP words followed by a fill-colour sentinel.
    void walkRaw(const std::string& name, std::vector<DisplayList> commands) {
        // The sentinel fill colour is the last command; it is set only if the walk stepped through
        // every earlier word and reached it.
        commands.push_back(command(0xF7000000, Sentinel));
        putList(RawStream, commands);
        DisplayList* start = reinterpret_cast<DisplayList*>(memory.data() + RawStream);
        // Walks from the first word to the one just past the sentinel.
        interpreter.processRDPLists(RawStream, start, start + commands.size());
        EXPECT_EQ(rdp.fillColorStack.top(), Sentinel) << name;
    }

    // The texture coordinates of the last rectangle's second corner.
    std::pair<float, float> secondCorner() {
        const std::vector<float>& tc = data().rawTexcoords;
        return {tc[tc.size() - 10], tc[tc.size() - 9]};
    }
};

// Words of a command that do not depend on the form (full byte or 6-bit opcode).
struct Case {
    const char* name;
    DisplayList words;
    std::function<void(RDPCommands&)> check;
};

// The same words serve both forms because a raw stream indexes by the low six bits of the command
// byte.
std::vector<Case> sharedCases() {
    return {
        {"syncs", command(0xE6000000, 0), [](RDPCommands&) {}},
        {"pipe sync", command(0xE7000000, 0), [](RDPCommands&) {}},
        {"tile sync", command(0xE8000000, 0), [](RDPCommands&) {}},
        {"key GB", command(0xEA123456, 0x33445566),
         [](RDPCommands& f) {
             // w1's bytes alternate centre and scale, green then blue, each divided by 255.
             EXPECT_EQ(f.rdp.keyCenter.y, float(0x33) / 255.0f);
             EXPECT_EQ(f.rdp.keyScale.y, float(0x44) / 255.0f);
             EXPECT_EQ(f.rdp.keyCenter.z, float(0x55) / 255.0f);
             EXPECT_EQ(f.rdp.keyScale.z, float(0x66) / 255.0f);
         }},
        {"key R", command(0xEB000000, 0x0FFF2211),
         [](RDPCommands& f) {
             // Red takes w1's low half: centre 0x22, scale 0x11.
             EXPECT_EQ(f.rdp.keyCenter.x, float(0x22) / 255.0f);
             EXPECT_EQ(f.rdp.keyScale.x, float(0x11) / 255.0f);
         }},
        // k0 = 0x1FF, k1 = 0x0AB, k2 = 0xF << 5 | 0x1F, k3 = 0x155, k4 = 0x0CD, k5 = 0x1EF.
        {"convert", command(0xEC3FEABF, 0xFD559BEF),
         [](RDPCommands& f) {
             // k2 spans the two words: its top four bits end w0 and its low five begin w1.
             const int32_t expected[6] = {0x1FF, 0x0AB, 0x1FF, 0x155, 0x0CD, 0x1EF};
             for (int i = 0; i < 6; i++) EXPECT_EQ(f.rdp.convertK[i], expected[i]) << i;
         }},
        {"scissor", command(0xED010020, 0x02500400),
         [](RDPCommands& f) {
             // 12-bit corners: 0x010 and 0x020 from w0, 0x500 and 0x400 from w1, with mode 2 above
             // them.
             const RDP::Scissor& s = f.rdp.scissorStack.top();
             EXPECT_EQ(s.mode, 2);
             EXPECT_EQ(s.rect, FixedRect(0x10, 0x20, 0x500, 0x400));
         }},
        {"primitive depth", command(0xEE000000, 0x7FFF0000),
         [](RDPCommands& f) { EXPECT_EQ(f.rdp.primDepth.x, 1.0f); }},
        {"other mode", command(0xEF102030, 0x40506070),
         [](RDPCommands& f) {
             // The high mode is w0's low 24 bits; the low mode is w1 whole.
             EXPECT_EQ(f.rdp.otherMode.H, 0x102030u);
             EXPECT_EQ(f.rdp.otherMode.L, 0x40506070u);
         }},
        {"tile", command(0xF5701234, 0x05ABCDEF),
         [](RDPCommands& f) {
             // Tile 5 is named in w1's top byte; the other fields are packed below it.
             const LoadTile& t = f.rdp.tiles[5];
             EXPECT_EQ(t.fmt, 3);
             EXPECT_EQ(t.siz, 2);
             EXPECT_EQ(t.line, 0x09);
             EXPECT_EQ(t.tmem, 0x34);
             EXPECT_EQ(t.palette, 0xA);
             EXPECT_EQ(t.cmt, 0x2);
             EXPECT_EQ(t.maskt, 0xF);
             EXPECT_EQ(t.shiftt, 0x3);
             EXPECT_EQ(t.cms, 0x1);
             EXPECT_EQ(t.masks, 0xE);
             EXPECT_EQ(t.shifts, 0xF);
         }},
        {"tile size", command(0xF2004008, 0x0307C0FC),
         [](RDPCommands& f) {
             // Four 12-bit edges, two in each word, with tile 3 named in w1.
             const LoadTile& t = f.rdp.tiles[3];
             EXPECT_EQ(t.uls, 0x004);
             EXPECT_EQ(t.ult, 0x008);
             EXPECT_EQ(t.lrs, 0x07C);
             EXPECT_EQ(t.lrt, 0x0FC);
         }},
        {"load tile", command(0xF4000000, 0x0707C07C),
         [](RDPCommands& f) {
             // Loads are recorded in the frame data's load operations, so the last one belongs to
             // this command.
             const LoadOperation& op = f.data().loadOperations.back();
             EXPECT_EQ(op.type, LoadOperation::Type::Tile);
             EXPECT_EQ(op.tileIndex, 7);
             EXPECT_EQ(op.lrs, 0x7C);
         }},
        {"load block", command(0xF3000000, 0x073FF800),
         [](RDPCommands& f) {
             // For a block the lrt field keeps w1's low 12 bits, 0x800.
             const LoadOperation& op = f.data().loadOperations.back();
             EXPECT_EQ(op.type, LoadOperation::Type::Block);
             EXPECT_EQ(op.lrs, 0x3FF);
             EXPECT_EQ(op.lrt, 0x800);
         }},
        {"load TLUT", command(0xF0000000, 0x0703C000),
         [](RDPCommands& f) { EXPECT_EQ(f.data().loadOperations.back().type, LoadOperation::Type::TLUT); }},
        // Fill mode includes the last pixel, which then snaps onto the scissor's edge.
        {"fill rectangle", command(0xF6500400, 0x00010020),
         [](RDPCommands& f) {
             // The same corners as the scissor case with the words swapped; one rectangle is drawn
             // as two triangles.
             EXPECT_EQ(f.state.drawCall.rect, FixedRect(0x10, 0x20, 0x500, 0x400));
             EXPECT_EQ(f.state.drawCall.triangleCount, 2u);
         }},
        {"blend colour", command(0xF9000000, 0xFF000000),
         [](RDPCommands& f) { EXPECT_EQ(f.rdp.blendColorStack.top().x, 1.0f); }},
        {"fog colour", command(0xF8000000, 0x00FF0000),
         [](RDPCommands& f) { EXPECT_EQ(f.rdp.fogColorStack.top().y, 1.0f); }},
        {"primitive colour", command(0xFA000A80, 0x0000FF00),
         [](RDPCommands& f) {
             // Blue is 0xFF; w0's low half gives 0x80/256 = 0.5 for one lod value and 0x0A/32 for
             // the other.
             const RDP::PrimColor& prim = f.rdp.primColorStack.top();
             EXPECT_EQ(prim.color.z, 1.0f);
             EXPECT_EQ(prim.lod.x, 0.5f);
             EXPECT_EQ(prim.lod.y, 10.0f / 32.0f);
         }},
        {"environment colour", command(0xFB000000, 0x000000FF),
         [](RDPCommands& f) { EXPECT_EQ(f.rdp.envColorStack.top().w, 1.0f); }},
        {"combine", command(0xFC121824, 0xFF5FFEF8),
         [](RDPCommands& f) {
             // Stored as the two raw words, command byte included.
             EXPECT_EQ(f.rdp.combineStack.top().L, 0xFC121824u);
             EXPECT_EQ(f.rdp.combineStack.top().H, 0xFF5FFEF8u);
         }},
    };
}

} // namespace

TEST_F(RDPCommands, HighLevelListsReachTheRDP) {
    for (const Case& c : sharedCases()) {
        // Reset before each case, because the other mode case writes both halves and the fill
        // rectangle's cut depends on the mode.
        rdp.otherMode = {0, 0x00300000};
        walkConsumed(c.name, {c.words});
        c.check(*this);
    }
}

TEST_F(RDPCommands, RawStreamsReachTheRDP) {
    for (const Case& c : sharedCases()) {
        rdp.otherMode = {0, 0x00300000};
        walkRaw(c.name, {c.words});
        c.check(*this);
    }
    // Images come straight from the command here (high-level families send
    // them through the RSP's segments).
    rsp.setSegment(1, 0x40000);
    walkRaw("images", {command(0xFF10013F, 0x01000100), command(0xFE000000, 0x200), command(0xFD700007, 0x300)});
    EXPECT_EQ(rdp.colorImage.address, 0x01000100u & 0x00FFFFFFu);
    // Width is the low 12 bits plus one: 0x13F + 1 = 320.
    EXPECT_EQ(rdp.colorImage.width, 320);
    EXPECT_EQ(rdp.depthImage.address, 0x200u);
    // 0x70 packs format 3 and size 2; the width is 7 + 1 = 8.
    EXPECT_EQ(rdp.texture.fmt, 3);
    EXPECT_EQ(rdp.texture.siz, 2);
    EXPECT_EQ(rdp.texture.width, 8);
    // 0x31 has no handler; it is stepped over by its one word.
    walkRaw("empty opcode", {command(0xF1000000, 0)});
}

TEST_F(RDPCommands, TextureRectanglesReadTheirCoordinatesWhereTheirFormCarriesThem) {
    rdp.otherMode = {0, 0};
    rdp.setTile(2, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    const uint32_t w0 = 0xE4100080, w1 = 0x02010020;
    // s and t are 10.5 fixed point: 64 and 32 start the rectangle at texel (2, 1), as the checks
    // below expect.
    const uint32_t coordinates = (64u << 16) | 32u, steps = (0x400u << 16) | 0x200u;
    // High level: the two following commands carry the coordinates in w1.
    walkConsumed("texrect", {command(w0, w1), operand(coordinates), operand(steps)});
    // w1 gives the first corner (0x10, 0x20) and w0 the second (0x100, 0x80).
    EXPECT_EQ(state.drawCall.rect, FixedRect(0x10, 0x20, 0x100, 0x80));
    EXPECT_EQ(state.drawCall.textureTile, 2);
    EXPECT_EQ(state.drawCall.rectDsdx, 0x400);
    EXPECT_EQ(state.drawCall.rectDtdy, 0x200);
    // secondCorner reads the latest rectangle's texture coordinates, so it must follow each draw
    // before the next.
    const auto straight = secondCorner();
    walkConsumed("texrect flip", {command(w0 | 0x01000000, w1), operand(coordinates), operand(steps)});
    const auto flipped = secondCorner();
    // Straight, the second corner moves along s; flipped, along t.
    EXPECT_GT(straight.first, 2.0f);
    EXPECT_EQ(straight.second, 1.0f);
    EXPECT_EQ(flipped.first, 2.0f);
    EXPECT_GT(flipped.second, 1.0f);

    // Raw: the command's own second word, w0 then w1.
    state.drawCall.rectDsdx = 0;
    walkRaw("raw texrect", {command(w0, w1), command(coordinates, steps)});
    EXPECT_EQ(state.drawCall.rectDsdx, 0x400);
    // Raw words give the same rectangle as the high-level form.
    EXPECT_EQ(secondCorner(), straight);
    walkRaw("raw texrect flip", {command(w0 | 0x01000000, w1), command(coordinates, steps)});
    EXPECT_EQ(secondCorner(), flipped);
}

TEST_F(RDPCommands, RawTrianglesAreDrawn) {
    // A triangle without shade, texture or depth: four words.
    const uint32_t yh = 10 * 4, ym = 15 * 4, yl = 20 * 4;
    // y values are quarter pixels (40, 60, 80 for rows 10, 15, 20); x values sit in the upper
    // halves as 16.16, xl 120 with no slope and xh 100 with slope 2.
    walkRaw("triangle", {command(0xC8000000 | yl, (ym << 16) | yh), command(uint32_t(120) << 16, 0),
                         command(uint32_t(100) << 16, 2u << 16), command(0, 0)});
    // The checks read the final twelve floats, the last triangle's positions.
    ASSERT_GE(data().rawPositions.size(), 12u);
    const float* last = data().rawPositions.data() + data().rawPositions.size() - 12;
    // The first checked corner sits at xh (100) on the top row yh (10).
    EXPECT_EQ(last[0], 100.0f);
    EXPECT_EQ(last[1], 10.0f);
    EXPECT_EQ(last[4], 120.0f);
    // The second checked corner sits at xl (120) on the bottom row yl (20).
    EXPECT_EQ(last[5], 20.0f);
}
