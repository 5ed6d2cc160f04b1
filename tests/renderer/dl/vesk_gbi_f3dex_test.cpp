// The F3DEX and F3DEX2 families (with F3DZEX2 and L3DEX2) through the
// interpreter, and a list that switches microcode in the middle.

#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

// Addresses in the fixture's memory for the records the tests place: matrix, viewport and light
// 0x100 bytes apart, sixteen 16-byte vertices from 0x3000, and a second display list for branches
// to jump to.
constexpr uint32_t Matrix = 0x1000;
constexpr uint32_t Viewport = 0x1100;
constexpr uint32_t Light = 0x1200;
constexpr uint32_t Vertices = 0x3000;
constexpr uint32_t Target = 0xE8000;

struct F3DEXCommands : test::FamilyFixture {
    // Selects the family (and the H variant where asked), then sets images and geometry before
    // filling memory, so every test starts from the same sixteen vertices.
    void begin(GBIUCode ucode, bool hVariant = false) {
        use(ucode, hVariant);
        setImages();
        setUpGeometry();
        for (uint32_t i = 0; i < 16; i++) {
            // Vertex i holds position (i, i*i, -i), so the x of whatever lands in a slot tells
            // which vertex it was.
            putVertex(Vertices + 16 * i, {int16_t(i), int16_t(i * i), int16_t(-i), 0, 0, 255, 255, 255, 255});
        }
    }

    // Translates slot numbers into the vertex indices the RSP gave them, so expected triangles
    // compare with recorded faces without knowing how indices are allocated.
    std::vector<uint32_t> faces(std::initializer_list<uint32_t> slots) const {
        std::vector<uint32_t> out;
        for (uint32_t slot : slots) out.push_back(rsp.vertexIndices[slot]);
        return out;
    }

    // The count is clamped to the list's size, so asking for more faces than exist returns them
    // all instead of reaching before the start.
    std::vector<uint32_t> lastFaces(size_t count) {
        const std::vector<uint32_t>& all = data().faceIndices;
        return {all.end() - std::ptrdiff_t(std::min(count, all.size())), all.end()};
    }
};

} // namespace

TEST_F(F3DEXCommands, F3DEXTrianglesVerticesAndBranches) {
    begin(GBIUCode::F3DEX);
    // Count in bits 10-15, first slot in bits 17-23.
    walkConsumed("vertex", {command(0x04000000 | (2 << 17) | (10 << 10) | 159, Vertices)});
    // Ten vertices from slot 2 fill slots 2 to 11 only; slot 11 holds the tenth vertex, vertex 9,
    // so its x is 9.
    EXPECT_EQ(rsp.vertexIndices[1], RSP::NoVertex);
    ASSERT_NE(rsp.vertexIndices[11], RSP::NoVertex);
    EXPECT_EQ(rsp.vertexIndices[12], RSP::NoVertex);
    EXPECT_EQ(data().pos[rsp.vertexIndices[11]].x, 9.0f);

    walkConsumed("vertices 0 to 11", {command(0x04000000 | (12 << 10) | 191, Vertices)});
    // F3DEX names slots by twice their number: bytes 04, 06 and 08 are slots 2, 3 and 4.
    walkConsumed("tri1", {command(0xBF000000, 0x00040608)});
    EXPECT_EQ(lastFaces(3), faces({2, 3, 4}));
    // The first triangle comes from w0's low bytes (00 02 04: slots 0, 1, 2), the second from w1
    // (06 08 10: slots 3, 4, 8).
    walkConsumed("tri2", {command(0xB1000204, 0x00060810)});
    EXPECT_EQ(lastFaces(6), faces({0, 1, 2, 3, 4, 8}));
    // The quad's four bytes name slots 2, 3, 4 and 8 and split into triangles 2-3-4 and 2-4-8,
    // sharing the first and third corners.
    walkConsumed("quad", {command(0xB5000000, 0x04060810)});
    EXPECT_EQ(lastFaces(6), faces({2, 3, 4, 2, 4, 8}));
    // Nothing is checked after the cull list; the walk itself is the test.
    walkConsumed("cull list", {command(0xBE000000, 0)});

    // Vertex 5's colour; `where` in bits 16-23, the vertex (x 2) below.
    walkConsumed("modify vertex", {command(0xB210000A, 0xA0B0C0D0)});
    // 0xA0, the top byte of w1, reaches index 0 of slot 5's normCol entry.
    EXPECT_EQ(data().normCol[rsp.vertexIndices[5]][0], 0xA0);

    // A depth branch to the list in the first half word, forced here.
    putList(Target, {command(0xB3000000, 0xB4A7C8), end()});
    rsp.forceBranch(true);
    // Cleared so that 0xB4A7C8 can only come from the target list.
    state.rdpHalf2 = 0;
    // Half word 1 carries the target and 0xB0 then tests a vertex. The final value shows the
    // branch does not return: had the main list resumed, its half word 2 of 1 would have
    // overwritten the target's.
    run({command(0xB4000000, Target), command(0xB0000004, 0), command(0xB3000000, 1), end()});
    EXPECT_EQ(state.rdpHalf2, 0xB4A7C8u);
    // Not forced, a vertex farther than the depth does not branch.
    rsp.forceBranch(false);
    run({command(0xB4000000, Target), command(0xB0000000, 0), command(0xB3000000, 1), end()});
    // Without the branch the main list runs on to its own half word 2.
    EXPECT_EQ(state.rdpHalf2, 1u);
}

TEST_F(F3DEXCommands, F3DEX2Commands) {
    begin(GBIUCode::F3DEX2);
    // F3DEX2's reset leaves clip ratio 2 in slot 0 and -2 in slot 3; the clip ratio case
    // overwrites slot 3 later.
    EXPECT_EQ(rsp.clipRatios[0], 2);
    EXPECT_EQ(rsp.clipRatios[3], -2);
    hlsl::float4x4 scale = hlsl::float4x4::identity();
    scale[0][0] = 5.0f;
    putFixedMatrix(Matrix, scale);
    // Viewport values are in quarter units: a scale of 800 reads back as 200 in the viewport case.
    putViewport(Viewport, 800, 480, 511, 800, 480, 511);
    // Colour 9, 8, 7 with direction (0, 127, 0); the look-at case expects 127 to come out as a y
    // of 1.
    putLight(Light, 9, 8, 7, 0, 127, 0);
    const struct {
        const char* name;
        std::vector<DisplayList> commands;
        std::function<void()> check;
    } cases[] = {
        {"vertex: count 4 ending at 8 loads 4 to 7", {command(0x01004010, Vertices)},
         [&] {
             // The end slot is exclusive: count 4 ending at byte 0x10 (slot 8) fills slots 4 to 7
             // and leaves 3 and 8 empty.
             EXPECT_EQ(rsp.vertexIndices[3], RSP::NoVertex);
             EXPECT_NE(rsp.vertexIndices[4], RSP::NoVertex);
             EXPECT_NE(rsp.vertexIndices[7], RSP::NoVertex);
             EXPECT_EQ(rsp.vertexIndices[8], RSP::NoVertex);
         }},
        {"tri1", {command(0x01004010, Vertices), command(0x05080A0C, 0)},
         [&] { EXPECT_EQ(lastFaces(3), faces({4, 5, 6})); }},
        {"tri2", {command(0x01004010, Vertices), command(0x06080A0C, 0x000E0C0A)},
         [&] { EXPECT_EQ(lastFaces(6), faces({4, 5, 6, 7, 6, 5})); }},
        {"quad draws the same two triangles", {command(0x01004010, Vertices), command(0x07080A0C, 0x000E0C0A)},
         [&] { EXPECT_EQ(lastFaces(6), faces({4, 5, 6, 7, 6, 5})); }},
        {"line and DMA do nothing", {command(0x08000000, 0), command(0xD6000000, 0)}, [] {}},
        {"texture", {command(0xD7002A03, 0x20001000)},
         [&] {
             // Byte 0x2A holds the tile in its low three bits (2) and the level count minus one
             // above them (5, so 6 levels); the t scale is w1's low half.
             EXPECT_EQ(rsp.textureTile, 2);
             EXPECT_EQ(rsp.textureLevels, 6);
             EXPECT_EQ(rsp.textureOn, 1);
             EXPECT_EQ(rsp.textureScaleT, 0x1000);
         }},
        {"matrix: an encoded 0 is a push", {command(0xDA380000, Matrix)},
         [&] {
             // The loop starts each case from one matrix, so one push makes two and the new top
             // carries the x scale of 5.
             EXPECT_EQ(rsp.modelMatrixStack.size, 2);
             EXPECT_EQ(rsp.modelMatrixStack.top().matrix[0][0], 5.0f);
         }},
        {"pop two matrices", {command(0xDA380000, Matrix), command(0xDA380000, Matrix), command(0xD8380002, 128)},
         [&] { EXPECT_EQ(rsp.modelMatrixStack.size, 1); }},
        {"geometry mode keeps and sets", {command(0xD9FFFFFF, 0x00200000), command(0xD9FFF0FF, 0x00000004)},
         [&] { EXPECT_EQ(rsp.geometryModeStack.top(), 0x00200004u); }},
        {"other mode high: 2 bits at 12", {command(0xE3001201, 0x00003000)},
         [&] { EXPECT_EQ(rdp.otherMode.H & 0x3000, 0x3000u); }},
        {"other mode low: length and shift past 31 clamp the shift to 0", {command(0xE2002001, 0x3)},
         [&] { EXPECT_EQ(rdp.otherMode.L & 3, 3u); }},
        {"both other modes", {command(0xEF00ABCD, 0x12345678)},
         [&] {
             // The combined form keeps w0's low 24 bits as the high mode, dropping the command
             // byte, and takes w1 whole as the low mode.
             EXPECT_EQ(rdp.otherMode.H, 0x00ABCDu);
             EXPECT_EQ(rdp.otherMode.L, 0x12345678u);
         }},
        {"moveMem viewport", {command(0xDC080008, Viewport)},
         [&] { EXPECT_EQ(rsp.viewportStack.top().viewport.scale.x, 200.0f); }},
        {"moveMem look-at 1 (offset 24)", {command(0xDC08030A, Light)}, [&] { EXPECT_EQ(rsp.lookAt[1].y, 1.0f); }},
        {"moveMem light 0 (offset 48)", {command(0xDC08060A, Light)}, [&] { EXPECT_EQ(rsp.lights[0].byte(0), 9); }},
        {"moveMem light 1 (offset 72)", {command(0xDC08090A, Light)}, [&] { EXPECT_EQ(rsp.lights[1].byte(1), 8); }},
        {"moveMem forced matrix takes one command", {command(0xDC08000E, Matrix)},
         [&] { EXPECT_EQ(rsp.modelViewProjMatrix[0][0], 5.0f); }},
        {"moveWord insert matrix", {command(0xDB000000, 0x00070000)},
         [&] { EXPECT_TRUE(rsp.modelViewProjInserted); }},
        {"moveWord two lights", {command(0xDB020000, 48)}, [&] { EXPECT_EQ(rsp.lightCount, 2); }},
        {"moveWord clip ratio", {command(0xDB04001C, 3)}, [&] { EXPECT_EQ(rsp.clipRatios[3], 3); }},
        {"moveWord segment", {command(0xDB060010, 0x5000)}, [&] { EXPECT_EQ(rsp.segments[4], 0x5000u); }},
        {"moveWord fog", {command(0xDB080000, 0x00100020)}, [&] { EXPECT_EQ(rsp.fogOffset, 32.0f); }},
        {"moveWord light colour", {command(0xDB0A0030, 0xAABBCC00)}, [&] { EXPECT_EQ(rsp.lights[2].byte(0), 0xAA); }},
        {"moveWord matrix changed", {command(0xDB0C0000, 0)}, [&] { EXPECT_TRUE(rsp.modelViewProjChanged); }},
        {"moveWord perspective normalisation", {command(0xDB0E0000, 7)}, [] {}},
    };
    for (const auto& c : cases) {
        // Other state carries from case to case; only the matrix stack is cut back to its base
        // entry, so the push and pop counts do not depend on earlier pushes. Cases that draw
        // reload their vertices themselves.
        rsp.modelMatrixStack.size = 1;
        walkConsumed(c.name, c.commands);
        c.check();
    }
}

TEST_F(F3DEXCommands, ModelViewProjectionCommandOnlyInTheHVariant) {
    hlsl::float4x4 scale = hlsl::float4x4::identity();
    scale[1][1] = 6.0f;
    const uint32_t identity = Matrix + 0x40;
    putFixedMatrix(identity, hlsl::float4x4::identity());
    for (const bool hVariant : {false, true}) {
        begin(GBIUCode::F3DEX2, hVariant);
        putFixedMatrix(Matrix, scale);
        // Zeroed so a value left by the previous iteration cannot pass the check.
        rsp.modelViewProjMatrix = {};
        // Projection load (encoded 7: projection, load, no push), then model-view load.
        walkConsumed("model view", {command(0xDA380007, identity), command(0xDA380003, Matrix),
                                    command(0xD5000001, 0)});
        // With an identity projection the product keeps the model-view's 6 at [1][1]; without the
        // H variant, 0xD5 leaves the zeroed matrix alone.
        EXPECT_EQ(rsp.modelViewProjMatrix[1][1], hVariant ? 6.0f : 0.0f) << hVariant;
    }
}

TEST_F(F3DEXCommands, VariantsBranchOnWAndIgnoreLines) {
    begin(GBIUCode::F3DZEX2);
    putList(Target, {command(0xF1000000, 0x77), end()});
    rsp.forceBranch(true);
    state.rdpHalf2 = 0;
    // F3DZEX2's 0x04 branches on w instead of depth; forced, it jumps to Target and the caller's
    // half word 2 of 1 never runs.
    run({command(0xE1000000, Target), command(0x04000002, 0), command(0xF1000000, 1), end()});
    EXPECT_EQ(state.rdpHalf2, 0x77u);

    begin(GBIUCode::L3DEX2);
    // L3DEX2 maps 0x08 to its own line handler; only the walk is checked.
    walkConsumed("line", {command(0x08000000, 0)});
}

TEST_F(F3DEXCommands, AListSwitchesToTheSpriteMicrocodeInTheMiddle) {
    begin(GBIUCode::F3DEX);
    // F3DEX's 0xB1 draws two triangles; after the load it sets S2DEX's object
    // render mode, and 0xB8 still ends the list.
    run({command(0xB4000000, microcode.dataAddress()), command(0xAF000000, microcode.textAddress(GBIUCode::S2DEX)),
         command(0xB1000000, 0x8), command(0xB8000000, 0)});
    ASSERT_NE(interpreter.currentGBI, nullptr);
    EXPECT_EQ(interpreter.currentGBI->ucode, GBIUCode::S2DEX);
    EXPECT_EQ(rsp.objRenderMode, 8u);
    // No faces were recorded, so 0xB1 never reached F3DEX's two-triangle handler.
    EXPECT_TRUE(data().faceIndices.empty());

    // And back: S2DEX loads F3DEX2, whose reset sets the clip ratios.
    rsp.setClipRatioAll(1);
    // S2DEX keeps 0xB4 and 0xAF, so the load works from the sprite family too; afterwards 0xF1 and
    // 0xDF are F3DEX2's half word 2 and end.
    run({command(0xB4000000, microcode.dataAddress()), command(0xAF000000, microcode.textAddress(GBIUCode::F3DEX2)),
         command(0xF1000000, 0x99), command(0xDF000000, 0)});
    EXPECT_EQ(interpreter.currentGBI->ucode, GBIUCode::F3DEX2);
    EXPECT_EQ(state.rdpHalf2, 0x99u);
    EXPECT_EQ(rsp.clipRatios[0], 2);
}

TEST_F(F3DEXCommands, AMicrocodeLoadOutsideRDRAMEndsTheTask) {
    begin(GBIUCode::F3DEX);
    // The interpreter reports the bad address on standard error; capturing it lets the test match
    // the message.
    testing::internal::CaptureStderr();
    run({command(0xB4000000, microcode.dataAddress()), command(0xAF000000, 0x00FFFFF0),
         command(0xB3000000, 0x1), command(0xB8000000, 0)});
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("The microcode at 0xFFFFF0 lies outside RDRAM"), std::string::npos);
    // With no family left, the task has ended.
    EXPECT_EQ(interpreter.currentGBI, nullptr);
    // The half word 2 of 1 after the failed load never ran.
    EXPECT_NE(state.rdpHalf2, 1u);
}
