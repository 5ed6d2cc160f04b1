// The extended command set: the announcing no-op and its sub-commands, every
// one of the 53 commands with the words it consumes and the call it makes, and
// mod lists above the console's RDRAM.

#include <set>

#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

// The opcode byte that the fixture gives the extended set; extended() puts it in the top byte of
// the first word.
constexpr uint8_t Opcode = 0xD0;
constexpr uint32_t MarkerNoOp = GBI_EXTENDED::Marker;
constexpr uint32_t Matrix = 0x1000;
constexpr uint32_t FloatMatrix = 0x1100;
constexpr uint32_t Viewport = 0x1200;
constexpr uint32_t Vertices = 0x3000;
constexpr uint32_t Probe = 0x1400;
constexpr uint32_t SubList = 0xE8000;

// The sub-command goes in the top 4 bits of the second word and its argument in the low 28. For
// example, announce(1, 0xE2) gives 0x100000E2, the same word written out by hand in later tests.
DisplayList announce(uint32_t sub, uint32_t arg) { return command(MarkerNoOp, (sub << 28) | arg); }

// The command index takes the low 24 bits of the first word. The 0xFFFFFF used for index 53's case
// is the largest index that fits.
DisplayList extended(uint32_t index, uint32_t w1) { return command((uint32_t(Opcode) << 24) | index, w1); }

struct ExtendedCommands : test::FamilyFixture {
    // A frame with images, identity matrices and a viewport under F3D, with the set enabled on
    // 0xD0. Tests that need it off must disable it first.
    explicit ExtendedCommands(uint32_t rdramBytes = RDRAMBytes) : FamilyFixture(rdramBytes) {
        use(GBIUCode::F3D);
        setImages();
        setUpGeometry();
        state.enableExtendedGBI(Opcode);
    }
};

// Operand words after the first start with the half-word-1 byte, so that a
// handler that left one to the walk is caught.
constexpr uint32_t B4 = 0xB4000000;

} // namespace

TEST_F(ExtendedCommands, TheNoOpAnnouncesProbesEnablesAndBranches) {
    // Starts from the off state so that enable, disable and the probe are each checked from there.
    state.disableExtendedGBI();
    // Without the marker the no-op does nothing.
    run({command(0x00123456, 0x100000E2), end()});
    // The same second word after a non-marker first word is ignored, so the marker in the first
    // word is what makes a no-op an announcement.
    EXPECT_EQ(interpreter.extendedOpCode, 0);
    // The probe answers even while the set is off.
    run({announce(0, Probe), end()});
    // Sub-command 0 writes 1 at the address it carries.
    EXPECT_EQ(test::FrameFixture::memory[Probe], 1);
    run({announce(1, 0xE2), end()});
    EXPECT_EQ(interpreter.extendedOpCode, 0xE2);
    run({announce(2, 0), end()});
    EXPECT_EQ(interpreter.extendedOpCode, 0);
    // Sub-command 1 with a zero argument leaves the opcode at 0, like a disable. Sub-command 5,
    // below, changes nothing.
    run({announce(1, 0xE2), announce(1, 0), end()});
    EXPECT_EQ(interpreter.extendedOpCode, 0);
    run({announce(5, 0xE2), end()});
    EXPECT_EQ(interpreter.extendedOpCode, 0);

    // A call returns after the no-op; a branch does not.
    putList(SubList, {command(0xB3000000, 0x51), end()});
    walkConsumed("call", {announce(3, SubList)});
    state.rdpHalf2 = 0;
    // Sub-command 4 branches: the 0x52 after it never runs, so rdpHalf2 keeps the 0x51 set by the
    // target list.
    run({announce(4, SubList), command(0xB3000000, 0x52), end()});
    EXPECT_EQ(state.rdpHalf2, 0x51u);
}

TEST_F(ExtendedCommands, EnabledOpcodeReplacesTheFamilyCommand) {
    use(GBIUCode::F3DEX2);
    bytes = {0xE1, 0xF1, 0xDF};
    // Under F3DEX2 the marker no-op uses first byte 0xE0. Sub-command 1 with argument 0xE2 makes
    // 0xE2 the extended opcode, so 0xE2000034 is extended index 0x34, which is 52.
    run({command(0xE0000000 | MarkerNoOp, 0x100000E2), command(0xE2000034, 1), end()});
    // 0xE2 no longer sets the other mode: index 52 is the scissor aspect.
    EXPECT_EQ(rdp.scissorAspect, 1);
    EXPECT_EQ(rdp.otherMode.L, 0u);
    // 0xE2000035 is index 53, past the last command, so the aspect stays 1.
    run({command(0xE2000035, 3), end()});
    EXPECT_EQ(rdp.scissorAspect, 1);
}

TEST_F(ExtendedCommands, EveryIndexConsumesItsWordsAndMakesItsCall) {
    putFixedMatrix(Matrix, hlsl::float4x4::identity());
    hlsl::float4x4 scale = hlsl::float4x4::identity();
    scale[0][0] = 7.0f;
    putFloatMatrix(FloatMatrix, scale);
    putViewport(Viewport, 800, 480, 511, 800, 480, 511);
    // Four vertices 24 bytes apart, with x = 1 to 4 in their first half words.
    for (uint32_t i = 0; i < 4; i++) {
        putHalf(Vertices + 24 * i, int16_t(i + 1));
    }
    // 0x800 in each of two 12-bit origin fields. Cases 4 and 7 below put a single origin in the
    // low bits of the second word.
    const uint32_t noOrigins = 0x800 | (0x800 << 12);
    const struct {
        uint32_t index;
        std::vector<DisplayList> words;
        std::function<void()> check;
    } cases[] = {
        {0, {extended(0, 0)}, [] {}},
        {1, {extended(1, 0)}, [] {}},
        {2,
         {extended(2, 3 | (0x800 << 3) | (0x800u << 15)), command(B4 | 0x10, 0x01000080),
          command(B4 | 0x20, 0x04000400)},
         [&] {
             // The first operand's 0x10 gives uly and the top half of its second word gives lrx
             // 0x100. The top half of the next operand's second word gives dsdx 0x400. Tile 3
             // comes from the low bits of the command itself.
             EXPECT_EQ(state.drawCall.rect.lrx, 0x100);
             EXPECT_EQ(state.drawCall.rect.uly, 0x10);
             EXPECT_EQ(state.drawCall.textureTile, 3);
             EXPECT_EQ(state.drawCall.rectDsdx, 0x400);
         }},
        {3, {extended(3, noOrigins), command(B4 | 0x30, 0x02000090)},
         [&] {
             EXPECT_EQ(state.drawCall.rect.uly, 0x30);
             EXPECT_EQ(state.drawCall.rect.lrx, 0x200);
         }},
        {4, {extended(4, 0x800), command(B4, Viewport)},
         [&] { EXPECT_EQ(rsp.viewportStack.top().viewport.scale.x, 200.0f); }},
        {5, {extended(5, 1 | (0x800 << 2) | (0x800 << 14)), command(B4 | 0x10, 0x03000200)},
         [&] {
             EXPECT_EQ(rdp.scissorStack.top().mode, 1);
             EXPECT_EQ(rdp.scissorStack.top().rect.lrx, 0x300);
         }},
        {6, {extended(6, noOrigins), command(B4 | 0x0004, 0x0008000C)},
         [&] {
             // Fields are read as half words of both operand words. The first half of B4 | 0x0004
             // is 0xB400, so the B4 byte shows up in leftOffset.
             EXPECT_EQ(rdp.rectAlign.leftOffset, int16_t(0xB400));
             EXPECT_EQ(rdp.rectAlign.topOffset, 4);
             EXPECT_EQ(rdp.rectAlign.rightOffset, 8);
             EXPECT_EQ(rdp.rectAlign.bottomOffset, 12);
         }},
        {7, {extended(7, 0x123), command(B4 | 0x0005, 0)},
         [&] {
             EXPECT_EQ(rsp.viewportAlign.origin, 0x123);
             EXPECT_EQ(rsp.viewportAlign.offsetX, int16_t(0xB400));
             EXPECT_EQ(rsp.viewportAlign.offsetY, 5);
         }},
        {8, {extended(8, noOrigins), command(B4, 0), command(B4 | 0x0010, 0x02000300)},
         [&] {
             EXPECT_EQ(rdp.scissorAlign.minX, 0xB400);
             EXPECT_EQ(rdp.scissorAlign.minY, 0x10);
             EXPECT_EQ(rdp.scissorAlign.maxX, 0x200);
             EXPECT_EQ(rdp.scissorAlign.maxY, 0x300);
         }},
        {9, {extended(9, 30)}, [&] { EXPECT_EQ(state.refreshRate, 30); }},
        {10, {command(0x04300040, Vertices), extended(10, 2)},
         [&] {
             // The Z-test flag is read only after state.flush(). The F3D vertex command before
             // index 10 loads four vertices into slots 0 to 3.
             state.flush();
             EXPECT_TRUE(state.vertexTestZActive);
         }},
        {11, {extended(11, 0)},
         [&] {
             state.flush();
             EXPECT_FALSE(state.vertexTestZActive);
         }},
        // Push, position 2, rotation 1, order 3, editable.
        {12, {extended(12, 0x1234), command(B4 | (3 << 17) | (1 << 19) | (1 << 5) | (2 << 3) | 1, 0)},
         [&] {
             // Case 13 then pops this push, so the cases run in order and rely on each other's
             // state.
             const TransformGroup& group = rsp.modelTransformGroupStack.top();
             EXPECT_EQ(rsp.modelTransformGroupStack.size, 2);
             EXPECT_EQ(group.matrixId, 0x1234u);
             EXPECT_EQ(group.positionInterpolation, 2);
             EXPECT_EQ(group.rotationInterpolation, 1);
             EXPECT_EQ(group.ordering, 3);
             EXPECT_EQ(group.editable, 1);
         }},
        {13, {extended(13, 1)}, [&] { EXPECT_EQ(rsp.modelTransformGroupStack.size, 1); }},
        {14, {extended(14, 1)}, [&] { EXPECT_EQ(rdp.extendedFlags & 1, 1); }},
        {15, {extended(15, 2)}, [&] { EXPECT_EQ((rdp.extendedFlags >> 1) & 3, 2); }},
        {16, {extended(16, 1)}, [&] { EXPECT_EQ((rdp.extendedFlags >> 3) & 1, 1); }},
        {17, {extended(17, 1)}, [&] { EXPECT_TRUE(rsp.forceBranchEnabled); }},
        {18, {extended(18, 1)}, [&] { EXPECT_EQ(state.renderToRAM, 1); }},
        {19, {extended(19, Matrix), command(B4 | 1, 0)}, [&] { EXPECT_EQ(rsp.modelTransformGroupStack.size, 1); }},
        {20, {extended(20, (3 << 8) | 5), command(B4, Vertices)},
         [&] {
             // (3 << 8) | 5 leaves slot 7 filled and slot 8 empty, which matches three vertices
             // loaded into slots 5 to 7.
             EXPECT_NE(rsp.vertexIndices[7], RSP::NoVertex);
             EXPECT_EQ(rsp.vertexIndices[8], RSP::NoVertex);
         }},
        {43, {extended(43, 0x200)}, [&] { EXPECT_EQ(state.ditherNoiseStrength, 0.5f); }},
        {44, {extended(44, 1)}, [&] { EXPECT_TRUE(state.extendedRDRAM); }},
        {45, {extended(45, FloatMatrix)}, [&] { EXPECT_EQ(rsp.extProjMatrix[0][0], 7.0f); }},
        {46, {extended(46, FloatMatrix)}, [&] { EXPECT_EQ(rsp.extViewMatrix[0][0], 7.0f); }},
        {47, {extended(47, 0)}, [&] { EXPECT_TRUE(rsp.noN); }},
        // Encoded 0 is a push under F3D's push value.
        {48, {extended(48, 0), command(B4, FloatMatrix)},
         [&] {
             EXPECT_EQ(rsp.modelMatrixStack.size, 2);
             EXPECT_EQ(rsp.modelMatrixStack.top().matrix[0][0], 7.0f);
         }},
        {49, {extended(49, 1 | (1 << 1)), command(B4 | 0x1000, 0x2000)},
         [&] {
             EXPECT_TRUE(rsp.vertexSegmentEnabled[1]);
             EXPECT_EQ(rsp.vertexSegmentDataAddress[1], B4 | 0x1000);
             EXPECT_EQ(rsp.vertexSegmentVertexBase[1], 0x2000u);
         }},
        {50, {extended(50, (100u << 16) | 200u)},
         [&] {
             // Each 16-bit half is divided by 4: 100 gives 25 and 200 gives 50.
             EXPECT_EQ(state.texcoordWrapPoint[0], 25.0f);
             EXPECT_EQ(state.texcoordWrapPoint[1], 50.0f);
         }},
        {51, {extended(51, 2)}, [&] { EXPECT_EQ(rdp.rectAspect, 2); }},
        {52, {extended(52, 3)}, [&] { EXPECT_EQ(rdp.scissorAspect, 3); }},
        {53, {extended(53, 3), extended(0xFFFFFF, 3)}, [] {}},
    };
    std::set<uint32_t> covered;
    for (const auto& c : cases) {
        // Only the model matrix stack is reset between cases, so case 48's push doesn't carry
        // over. Other state, such as the transform group stack, does carry over.
        rsp.modelMatrixStack.size = 1;
        walkConsumed("index " + std::to_string(c.index), c.words);
        c.check();
        covered.insert(c.index);
    }

    // The saved settings: a push keeps the value, a pop brings it back.
    const struct {
        uint32_t push;
        std::function<int32_t()> depth;
    } stacks[] = {
        {21, [&] { return rsp.viewportStack.size; }},       {23, [&] { return rdp.scissorStack.size; }},
        {25, [&] { return rsp.otherModeStack.size; }},      {27, [&] { return rdp.combineStack.size; }},
        {29, [&] { return rsp.projectionMatrixStack.size; }}, {31, [&] { return rdp.envColorStack.size; }},
        {33, [&] { return rdp.blendColorStack.size; }},     {35, [&] { return rdp.fogColorStack.size; }},
        {37, [&] { return rdp.fillColorStack.size; }},      {39, [&] { return rdp.primColorStack.size; }},
        {41, [&] { return rsp.geometryModeStack.size; }},
    };
    // Push and pop indices come in pairs, push + 1 being the pop. Each pair must raise the depth
    // by one and bring it back.
    for (const auto& s : stacks) {
        const int32_t before = s.depth();
        walkConsumed("push " + std::to_string(s.push), {extended(s.push, 0)});
        EXPECT_EQ(s.depth(), before + 1) << s.push;
        walkConsumed("pop " + std::to_string(s.push + 1), {extended(s.push + 1, 0)});
        EXPECT_EQ(s.depth(), before) << s.push + 1;
        covered.insert(s.push);
        covered.insert(s.push + 1);
    }
    // Cases cover indices 0 to 20 and 43 to 53, and the stack pairs cover 21 to 42. That is 54
    // indices: every command plus the out-of-range index 53.
    EXPECT_EQ(covered.size(), GBI_EXTENDED::CommandCount + 1);
}

TEST_F(ExtendedCommands, RawStreamsCompareTheSixBitOpcode) {
    rdp.setGBI();
    // Enables the set on 0x12 in an RDP stream after rdp.setGBI().
    state.enableExtendedGBI(0x12);
    const uint32_t stream = 0xD0000;
    putList(stream, {command(0x12000033, 2), command(0xF7000000, 9)});
    DisplayList* start = reinterpret_cast<DisplayList*>(memory.data() + stream);
    // The end pointer is one past the second command. 0x12000033 matches on the six-bit opcode and
    // runs index 0x33 (51), the rect aspect. 0xF7 then sets the fill colour to 9.
    interpreter.processRDPLists(stream, start, start + 2);
    EXPECT_EQ(rdp.rectAspect, 2);
    EXPECT_EQ(rdp.fillColorStack.top(), 9u);
}

namespace {

// An RDRAM larger than the console's 8 MiB, where mods are loaded at 0x81000000.
struct ModLists : ExtendedCommands {
    // A 16 MiB offset, which is 0x81000000 with the 0x80000000 base removed. The RDRAM is 1 MiB
    // larger so the list fits.
    static constexpr uint32_t ModList = 0x01000000;
    ModLists() : ExtendedCommands(ModList + (1u << 20)) {}
};

} // namespace

TEST_F(ModLists, ModListsAreReachedWithExtendedRDRAMUntilTheFullSync) {
    putList(ModList, {command(0xB3000000, 0x0DD), end()});
    // The list at address 0 ends at once: without the switch 0x81000000 is an
    // address in segment 1 of the 24-bit window.
    putList(0, {end()});
    state.rdpHalf2 = 0;
    run({command(0x06000000, 0x81000000), end()});
    EXPECT_EQ(state.rdpHalf2, 0u);

    // With index 44 set, the call reaches the list at ModList, which sets rdpHalf2 to 0x0DD.
    run({extended(44, 1), command(0x06000000, 0x81000000), end()});
    EXPECT_EQ(state.rdpHalf2, 0x0DDu);

    // Every full sync returns the extended settings to their defaults: a mod
    // enables the switch (and the set) again in every frame.
    run({command(0xE9000000, 0), end()});
    EXPECT_FALSE(state.extendedRDRAM);
    EXPECT_EQ(interpreter.extendedOpCode, 0);
    state.rdpHalf2 = 0;
    // After the full sync the 0xD0 command is no longer extended, so the switch stays off and the
    // call lands on the empty list at address 0 again.
    run({extended(44, 1), command(0x06000000, 0x81000000), end()});
    EXPECT_EQ(state.rdpHalf2, 0u);
}
