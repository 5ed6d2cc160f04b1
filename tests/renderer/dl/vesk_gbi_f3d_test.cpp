// The F3D family and its variants through the interpreter: every command's
// operands reach the RSP, RDP or frame state, and every command consumes
// exactly its own words.

#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

constexpr uint32_t Matrix = 0x1000;
constexpr uint32_t Viewport = 0x1100;
constexpr uint32_t Light = 0x1200;
constexpr uint32_t Vertices = 0x3000;
constexpr uint32_t SubList = 0xE8000;

struct F3DCommands : test::FamilyFixture {
    // Eight white vertices 16 bytes apart in slots' source order, with x = i and y = 2i. Tests
    // read a slot's position to tell which source vertex it holds.
    F3DCommands() {
        use(GBIUCode::F3D);
        setImages();
        setUpGeometry();
        for (uint32_t i = 0; i < 8; i++) {
            putVertex(Vertices + 16 * i, {int16_t(i), int16_t(2 * i), 0, 0, 0, 255, 255, 255, 255});
        }
    }

    // The workload vertex of each slot, for triangle checks.
    std::vector<uint32_t> faces(std::initializer_list<uint32_t> slots) const {
        // Looks up the slots when called, so call it after the vertex loads the triangles use.
        std::vector<uint32_t> out;
        for (uint32_t slot : slots) out.push_back(rsp.vertexIndices[slot]);
        return out;
    }

    // The newest count face indices, or all of them if fewer exist.
    std::vector<uint32_t> lastFaces(size_t count) {
        const std::vector<uint32_t>& all = data().faceIndices;
        return {all.end() - std::ptrdiff_t(std::min(count, all.size())), all.end()};
    }

    // F3D's vertex command: `count` vertices from `address` into slots from `first`.
    DisplayList vertexCommand(uint32_t count, uint32_t first, uint32_t address = Vertices) const {
        // Count minus one at bit 20, first slot at bit 16 and byte length in the low bits. For
        // example, (3, 4) gives 0x04240030.
        return command(0x04000000 | ((count - 1) << 20) | (first << 16) | (count * 16), address);
    }
};

} // namespace

TEST_F(F3DCommands, EachCommandReachesItsOperation) {
    hlsl::float4x4 scale = hlsl::float4x4::identity();
    scale[0][0] = 2.0f;
    scale[1][1] = 3.0f;
    scale[2][2] = 4.0f;
    putFixedMatrix(Matrix, scale);
    putViewport(Viewport, 640, 480, 511, 640, 480, 511);
    // The cases share one RSP and RDP, so a load in one case can leave slots filled for later
    // ones. In tri1, 0x1E, 0x0A and 0x15 divided by 10 give slots 3, 1 and 2. In quad, 0x00, 0x0A,
    // 0x14 and 0x1E give 0 to 3, split into 0-1-2 and 0-2-3.
    const struct {
        const char* name;
        std::vector<DisplayList> commands;
        std::function<void()> prepare;
        std::function<void()> check;
    } cases[] = {
        {"matrix load", {command(0x01020040, Matrix)}, [] {},
         [&] { EXPECT_EQ(rsp.modelMatrixStack.top().matrix[1][1], 3.0f); }},
        {"matrix push", {command(0x01060040, Matrix)}, [] {}, [&] { EXPECT_EQ(rsp.modelMatrixStack.size, 2); }},
        {"moveMem viewport", {command(0x03800010, Viewport)}, [&] { rsp.viewportStack.top().viewport = {}; },
         [&] { EXPECT_EQ(rsp.viewportStack.top().viewport.scale.x, 160.0f); }},
        {"moveMem look-at Y",
         {command(0x03820010, Light)},
         [&] { putLight(Light, 0, 0, 0, 0, 0, 127); },
         [&] { EXPECT_EQ(rsp.lookAt[1].z, 1.0f); }},
        {"moveMem look-at X",
         {command(0x03840010, Light)},
         [&] { putLight(Light, 0, 0, 0, 0, 0, -127); },
         [&] { EXPECT_EQ(rsp.lookAt[0].z, -1.0f); }},
        {"moveMem unknown index", {command(0x03A00010, Light)}, [] {}, [&] { EXPECT_EQ(rsp.lightCount, 0); }},
        {"moveMem forced matrix takes four commands",
         {command(0x039E0010, Matrix), operand(1), operand(2), operand(3)},
         [] {}, [&] { EXPECT_EQ(rsp.modelViewProjMatrix[2][2], 4.0f); }},
        {"vertex", {vertexCommand(3, 4)}, [] {},
         [&] {
             // Slots 4 to 6 are loaded from the first three vertices, and slots 3 and 7 stay
             // empty.
             EXPECT_EQ(rsp.vertexIndices[3], RSP::NoVertex);
             EXPECT_NE(rsp.vertexIndices[6], RSP::NoVertex);
             EXPECT_EQ(rsp.vertexIndices[7], RSP::NoVertex);
             // Slot 5 holds the second vertex of the load.
             EXPECT_EQ(data().pos[rsp.vertexIndices[5]].x, 1.0f);
         }},
        {"sprite base and cull list do nothing", {command(0x09000000, 5), command(0xBE000000, 0)}, [] {}, [] {}},
        {"tri1 divides the index bytes by 10", {vertexCommand(4, 0), command(0xBF000000, 0x001E0A15)}, [] {},
         [&] { EXPECT_EQ(lastFaces(3), faces({3, 1, 2})); }},
        {"quad", {vertexCommand(4, 0), command(0xB5000000, 0x000A141E)}, [] {},
         [&] { EXPECT_EQ(lastFaces(6), faces({0, 1, 2, 0, 2, 3})); }},
        {"set and clear geometry mode", {command(0xB7000000, 0x00000205), command(0xB6000000, 0x00000004)}, [] {},
         [&] { EXPECT_EQ(rsp.geometryModeStack.top(), 0x201u); }},
        {"other mode low (length 2 at 3)", {command(0xB9000302, 0x18)}, [] {},
         [&] { EXPECT_EQ(rdp.otherMode.L & 0x18, 0x18u); }},
        {"other mode high (length 2 at 20)", {command(0xBA001402, 0x00300000)}, [] {},
         [&] { EXPECT_EQ(rdp.otherMode.H & 0x00300000, 0x00300000u); }},
        {"texture", {command(0xBB001201, 0x80004000)}, [] {},
         [&] {
             // Bits 8 to 10 of 0x1201 give tile 2, bits 11 to 13 give 2 (which the check sees as 3
             // levels), and bit 0 gives on. The two halves of the second word are the scales.
             EXPECT_EQ(rsp.textureTile, 2);
             EXPECT_EQ(rsp.textureLevels, 3);
             EXPECT_EQ(rsp.textureOn, 1);
             EXPECT_EQ(rsp.textureScaleS, 0x8000);
             EXPECT_EQ(rsp.textureScaleT, 0x4000);
         }},
        {"moveWord light count", {command(0xBC000002, 0x80000040)}, [] {}, [&] { EXPECT_EQ(rsp.lightCount, 1); }},
        {"moveWord clip ratio", {command(0xBC001404, 0x0000FFFE)}, [] {}, [&] { EXPECT_EQ(rsp.clipRatios[2], -2); }},
        {"moveWord segment", {command(0xBC001806, 0x00123450)}, [] {},
         [&] { EXPECT_EQ(rsp.segments[6], 0x123450u); }},
        {"moveWord fog", {command(0xBC000008, 0x0100FF00)}, [] {},
         [&] {
             // The top half 0x0100 is the multiplier, 256. The bottom half 0xFF00, read as signed,
             // is the offset, -256.
             EXPECT_EQ(rsp.fogMul, 256.0f);
             EXPECT_EQ(rsp.fogOffset, -256.0f);
         }},
        {"moveWord light colour", {command(0xBC00400A, 0x11223300)}, [] {},
         [&] { EXPECT_EQ(rsp.lights[2].byte(1), 0x22); }},
        {"moveWord vertex colour", {vertexCommand(4, 0), command(0xBC00B00C, 0x10203040)}, [] {},
         [&] { EXPECT_EQ(data().normCol[rsp.vertexIndices[4]][1], 0x20); }},
        {"moveWord unknown index", {command(0xBC00000E, 1)}, [] {}, [] {}},
        {"pop matrix", {command(0x01060040, Matrix), command(0xBD000000, 0)}, [] {},
         [&] { EXPECT_EQ(rsp.modelMatrixStack.size, 1); }},
        {"projection pop does nothing", {command(0x01060040, Matrix), command(0xBD000000, 1)}, [] {},
         [&] { EXPECT_EQ(rsp.modelMatrixStack.size, 2); }},
        {"images through the segments",
         {command(0xBC001406, 0x00040000), command(0xFF10013F, 0x05000100), command(0xFE000000, 0x05000200),
          command(0xFD100000, 0x05000300)},
         [] {},
         [&] {
             // Offset 0x14 divided by 4 sets segment 5 to 0x40000, so 0x05000100 resolves to
             // 0x40100. 0x13F + 1 gives width 320, and bit 20 of 0xFF10013F gives siz 2.
             EXPECT_EQ(rdp.colorImage.address, 0x40100u);
             EXPECT_EQ(rdp.colorImage.width, 320);
             EXPECT_EQ(rdp.colorImage.siz, 2);
             EXPECT_EQ(rdp.depthImage.address, 0x40200u);
             EXPECT_EQ(rdp.texture.address, 0x40300u);
         }},
    };
    // Each case gets a fresh model matrix depth of 1 before its prepare step runs.
    for (const auto& c : cases) {
        rsp.modelMatrixStack.size = 1;
        c.prepare();
        walkConsumed(c.name, c.commands);
        c.check();
    }
}

TEST_F(F3DCommands, HalfWordsAreKept) {
    run({command(0xB4000000, 0x1234), command(0xB3000000, 0x5678), end()});
    EXPECT_EQ(state.rdpHalf1, 0x1234u);
    EXPECT_EQ(state.rdpHalf2, 0x5678u);
}

TEST_F(F3DCommands, CallsReturnAndBranchesDoNot) {
    putList(SubList, {command(0xB3000000, 7), end()});
    // A call returns to the command after it.
    walkConsumed("call", {command(0x06000000, SubList)});
    // A branch ends the walk with its target.
    state.rdpHalf2 = 0;
    // Param byte 1 makes 0x06 a branch: the 9 never runs and no return is left pending.
    run({command(0x06010000, SubList), command(0xB3000000, 9), end()});
    EXPECT_EQ(state.rdpHalf2, 7u);
    EXPECT_EQ(state.returnDepth(), 0u);
    // The target goes through the segments.
    rsp.setSegment(3, SubList - 0x100);
    run({command(0x06010000, 0x03000100), end()});
    EXPECT_EQ(state.rdpHalf2, 7u);
}

TEST_F(F3DCommands, TaskStartResetsLookAtAndFog) {
    rsp.setLookAtVectors({0, 0, 1}, {0, 0, 1});
    rsp.setFog(1, 1);
    use(GBIUCode::F3D);
    // Loading the task puts look-at Y back to (0, 1, 0), look-at X to (1, 0, 0), and fog to
    // multiplier 256 with offset 0.
    EXPECT_EQ(rsp.lookAt[0].y, 1.0f);
    EXPECT_EQ(rsp.lookAt[1].x, 1.0f);
    EXPECT_EQ(rsp.fogMul, 256.0f);
    EXPECT_EQ(rsp.fogOffset, 0.0f);
}

TEST_F(F3DCommands, GoldenDrawsUpToFourTrianglesAndMovesWordsAtBD) {
    use(GBIUCode::F3DGOLDEN);
    run({vertexCommand(8, 0), end()});
    const struct {
        uint32_t w0, w1;
        std::vector<uint32_t> slots;
    } cases[] = {
        {0xB1000003, 0x00000021, {1, 2, 3}},
        {0xB1004321, 0x21000000, {0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 2, 4}},
        {0xB1000000, 0x00000000, {}},
    };
    // Indices are nibbles of both words, up to four triangles. A triangle whose three indices are
    // all 0 is skipped, as the all-zero case shows.
    for (const auto& c : cases) {
        const size_t before = data().faceIndices.size();
        walkConsumed("triX", {command(c.w0, c.w1)});
        std::vector<uint32_t> expected;
        for (uint32_t slot : c.slots) expected.push_back(rsp.vertexIndices[slot]);
        EXPECT_EQ(std::vector<uint32_t>(data().faceIndices.begin() + std::ptrdiff_t(before), data().faceIndices.end()),
                  expected);
    }
    // Golden moves words at 0xBD. 0x80000060 gives 0x60 / 32 - 1 = 2 lights, just as 0x80000040
    // gave 1 under F3D.
    walkConsumed("moveWord at BD", {command(0xBD000002, 0x80000060)});
    EXPECT_EQ(rsp.lightCount, 2);
}

TEST_F(F3DCommands, PerfectDarkVerticesTakeTheirColourTable) {
    use(GBIUCode::F3DPD);
    // 12-byte vertices; the colour index byte picks from the table.
    const uint32_t pdVertices = 0x5000, colors = 0x5800;
    // Each 12-byte vertex has x = 10i and a colour index byte of 4i at offset 7, a byte offset
    // into the colour table.
    for (uint32_t i = 0; i < 4; i++) {
        putHalf(pdVertices + 12 * i, int16_t(10 * i));
        putByte(pdVertices + 12 * i + 7, uint8_t(4 * i));
        putWord(colors + 4 * i, 0x11223344 + i);
    }
    walkConsumed("vertex colour", {command(0x07000000, colors)});
    // Count minus one is 3 and 0x30 is 48 bytes, so four 12-byte vertices go into slots 0 to 3,
    // and slot 3's x is 30.
    walkConsumed("vertex", {command(0x04300030, pdVertices)});
    EXPECT_EQ(rsp.vertexColorPDAddress, colors);
    ASSERT_NE(rsp.vertexIndices[3], RSP::NoVertex);
    EXPECT_EQ(data().pos[rsp.vertexIndices[3]].x, 30.0f);
    walkConsumed("triX", {command(0xB1000002, 0x10)});
    EXPECT_EQ(lastFaces(3), faces({0, 1, 2}));
}

TEST_F(F3DCommands, WaveCountsIndicesInFives) {
    use(GBIUCode::F3DWAVE);
    // Count in bits 9-15, first slot (x 5) in bits 16-23.
    walkConsumed("vertex", {command(0x04050800, Vertices)});
    // First slot 0x05 / 5 = 1 and count 0x0800 >> 9 = 4, so slots 1 to 4 hold the first four
    // vertices and slot 0 stays empty.
    ASSERT_NE(rsp.vertexIndices[1], RSP::NoVertex);
    EXPECT_EQ(rsp.vertexIndices[0], RSP::NoVertex);
    EXPECT_EQ(data().pos[rsp.vertexIndices[4]].x, 3.0f);
    // 0x05, 0x0A and 0x0F divided by 5 give slots 1, 2 and 3.
    walkConsumed("tri1", {command(0xBF000000, 0x00050A0F)});
    EXPECT_EQ(lastFaces(3), faces({1, 2, 3}));
    // The first word gives 1-2-3. The second gives 0x14, 0x0F and 0x0A, that is 4, 3 and 2.
    walkConsumed("tri2", {command(0xB1050A0F, 0x00140F0A)});
    EXPECT_EQ(lastFaces(6), faces({1, 2, 3, 4, 3, 2}));
    // One word of four indices, 1 to 4, split as 1-2-3 and 1-3-4.
    walkConsumed("quad", {command(0xB5000000, 0x050A0F14)});
    EXPECT_EQ(lastFaces(6), faces({1, 2, 3, 1, 3, 4}));
    // 0xB4 is no command here; the half words sit one byte lower.
    state.rdpHalf1 = 0;
    // 0xB4's 1 is never kept: 0xB3 sets half word 1 and 0xB2 sets half word 2.
    run({command(0xB4000000, 1), command(0xB3000000, 0x77), command(0xB2000000, 0x88), end()});
    EXPECT_EQ(state.rdpHalf1, 0x77u);
    EXPECT_EQ(state.rdpHalf2, 0x88u);
}
