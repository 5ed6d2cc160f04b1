/*
 * Exercises the debugger inspector on a hand-built two-pair workload: tinting and frame counts,
 * where the free camera starts, focusing on command warnings, the headless GUI's tree text, and
 * picking calls under the cursor. DebuggerWorkload builds the fixture that every non-picking test
 * reads, with its projections, tiles and model-matrix groups. DebuggerGuiTest keeps one inspector
 * across frames and runs one debugger frame per inspect call through a headless GUI that can log
 * text. PickingTest builds a single pair of stacked screen triangles and rectangles. Most cases
 * make a fresh DebuggerInspector, so state such as the last address or a focus cannot carry from
 * one case into another.
 */
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "debugger_headers.h"
#include "headless_gui.h"
#include "vesk_app/vesk_workload.h"
#include "vesk_base/vesk_color_converter.h"
#include "vesk_base/vesk_matrix.h"
#include "vesk_tools/vesk_debugger_inspector.h"

namespace Vesk {
namespace {

using Calls = std::vector<DebuggerInspector::CallIndices>;

// Alpha defaults to 0.5 so that the expected colours compare equal to the tints the inspector
// writes, Highlight included.
uint32_t tint(float r, float g, float b, float a = 0.5f) { return ColorConverter::RGBA32::toRGBA({r, g, b, a}); }

const uint32_t Grey = tint(0.25f, 0.25f, 0.25f);
const uint32_t Green = tint(0.25f, 0.75f, 0.25f);
const uint32_t Blue = tint(0.25f, 0.25f, 0.75f);
const uint32_t Red = tint(0.75f, 0.25f, 0.25f);
const uint32_t Highlight = tint(1.0f, 0.0f, 1.0f);

// Row-vector layout puts the translation in the last row, so translation(1, 2, 3) has m[3] = {1,
// 2, 3, 1}; the camera test reads that row back.
hlsl::float4x4 translation(float x, float y, float z) {
    hlsl::float4x4 m = hlsl::float4x4::identity();
    m[3] = {x, y, z, 1.0f};
    return m;
}

// A perspective projection (row vectors) with near 1, far 101.
hlsl::float4x4 perspective() {
    // Traced with a row vector (x, y, z, 1): clip z = -1.02 z - 2.02 and w = -z. So z = -1 gives
    // -1 / 1 = -1 and z = -101 gives 101 / 101 = 1, which is where near 1 and far 101 come from.
    hlsl::float4x4 m;
    m[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m[2] = {0.0f, 0.0f, -1.02f, -1.0f};
    m[3] = {0.0f, 0.0f, -2.02f, 0.0f};
    return m;
}

// Two pairs:
//   pair 0 (synchronized to RDRAM): Perspective #0 (transform 0) with calls
//     0 and 1, Rectangle #1 with call 0;
//   pair 1: Orthographic #0 (transform 1) with call 0, Perspective #1
//     (transform 2) with call 0.
// Model matrices 0..3 belong to groups with ids 0, 0xFFFFFFFF, 7 and 7.
class DebuggerWorkload {
public:
    DebuggerWorkload() {
        DrawData& data = workload.data;
        data.transformGroups = {{}, {}, {}};
        data.transformGroups[0].matrixId = 0;
        data.transformGroups[1].matrixId = 0xFFFFFFFF;
        data.transformGroups[2].matrixId = 7;
        // The index is the model matrix and the value is the group. Matrices 2 and 3 both land in
        // group 2, so calls in different pairs share id 7, and matrix 1 reaches the 0xFFFFFFFF
        // group.
        data.worldTransformGroups = {0, 1, 2, 2};
        data.viewTransforms = {translation(0, 0, -5), translation(0, 0, 0), translation(1, 2, 3)};
        data.projTransforms = {perspective(), hlsl::float4x4::identity(), perspective()};
        data.viewProjTransforms = data.projTransforms;
        // Native samplers of tiles 0..3: call tiles [0, 2) all, [2, 4) some.
        data.rdpTiles.resize(6);
        // Six entries cover every tile index the calls use, 0 through 5. Only tiles 0..2 are
        // native, so the range [2, 4) is mixed and calls on tile 4 or 5 have no native tile.
        data.callTiles.resize(6);
        data.rdpTiles[0].nativeSampler = 1;
        data.rdpTiles[1].nativeSampler = 1;
        data.rdpTiles[2].nativeSampler = 1;

        // The first and last addresses are the colour and depth images that the counts test
        // expects when pair 0 is viewed without and with depth.
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& first = workload.fbPairs[0];
        first.syncRequired = true;
        // Calls added after changeProjection land in that projection, and a second change starts a
        // new one. This pair therefore ends with Perspective #0 holding two calls and Rectangle #1
        // holding one.
        first.changeProjection(0, Projection::Type::Perspective);
        // The arguments are model matrix, first tile, tile count and triangles; the five calls
        // total 1 + 2 + 2 + 4 + 8 = 17 triangles.
        first.addGameCall(call(0, 0, 2, 1));
        first.addGameCall(call(1, 2, 2, 2));
        first.changeProjection(0, Projection::Type::Rectangle);
        first.addGameCall(call(2, 4, 1, 2));

        workload.addFramebufferPair(0x300000, 0, 2, 320, 0x400000);
        FramebufferPair& second = workload.fbPairs[1];
        second.changeProjection(1, Projection::Type::Orthographic);
        second.addGameCall(call(3, 5, 1, 4));
        second.changeProjection(2, Projection::Type::Perspective);
        // A tile count of zero gives the no-tiles case of the native-sampler view.
        second.addGameCall(call(3, 0, 0, 8));
    }

    // Min and max model matrix are set to the same value so that each call resolves to a single
    // matrix group.
    static GameCall call(uint16_t matrix, uint32_t tileIndex, uint32_t tileCount, uint32_t triangles) {
        GameCall game;
        game.callDesc.minModelMatrix = matrix;
        game.callDesc.maxModelMatrix = matrix;
        game.callDesc.tileIndex = tileIndex;
        game.callDesc.tileCount = tileCount;
        game.callDesc.triangleCount = triangles;
        return game;
    }

    // The indices are pair, projection within the pair, and call within the projection, in the
    // same order as CallIndices.
    uint32_t color(uint32_t p, uint32_t j, uint32_t k) const {
        return workload.fbPairs[p].projections[j].gameCalls[k].overrideColor;
    }

    WorkloadSlot workload;
};

TEST(DebuggerTint, EachViewTintsItsCallsAndTheHoveredCallKeepsItsHighlight) {
    DebuggerWorkload fixture;
    DebuggerInspector debugger;

    // No view: every call loses its tint.
    fixture.workload.fbPairs[0].projections[0].gameCalls[0].overrideColor = 123;
    // With both views off, tintAndCount clears any override colour already present, here the 123
    // set above.
    debugger.tintAndCount(fixture.workload);
    EXPECT_EQ(fixture.color(0, 0, 0), 0u);

    // Native samplers: all, some, none, no tiles; it wins over the groups.
    debugger.viewNativeSamplers = true;
    debugger.viewTransformGroups = true;
    debugger.tintAndCount(fixture.workload);
    // Call (0,0,0) uses tiles 0 and 1, both native, so all. Call (0,0,1) uses tiles 2 and 3, so
    // some. The rectangle call uses tile 4, so none. Call (1,1,0) has no tiles.
    EXPECT_EQ(fixture.color(0, 0, 0), Green);
    EXPECT_EQ(fixture.color(0, 0, 1), Blue);
    EXPECT_EQ(fixture.color(0, 1, 0), Red);
    EXPECT_EQ(fixture.color(1, 1, 0), Grey);

    // Matrix groups: id 0 grey; calls of the same id share a colour that
    // stays from pass to pass; rectangles get none.
    debugger.viewNativeSamplers = false;
    debugger.tintAndCount(fixture.workload);
    // Matrix 0 maps to group 0, whose id is 0. The rectangle call (0,1,0) stays at 0 even though
    // its matrix 2 has id 7.
    EXPECT_EQ(fixture.color(0, 0, 0), Grey);
    EXPECT_EQ(fixture.color(0, 1, 0), 0u);
    // These colours are not fixed constants. The test captures them and checks only that they are
    // set, distinct, and unchanged by the second pass below.
    const uint32_t noId = fixture.color(0, 0, 1);
    const uint32_t id7 = fixture.color(1, 0, 0);
    EXPECT_EQ(fixture.color(1, 1, 0), id7);
    EXPECT_NE(noId, 0u);
    EXPECT_NE(id7, 0u);
    EXPECT_NE(noId, id7);
    debugger.tintAndCount(fixture.workload);
    EXPECT_EQ(fixture.color(0, 0, 1), noId);
    EXPECT_EQ(fixture.color(1, 0, 0), id7);

    // The popup's hovered call keeps the highlight; the others are tinted.
    DebuggerInspector::highlightDrawCall(fixture.workload, {0, 0, 1});
    debugger.hoveredCall = DebuggerInspector::CallIndices{0, 0, 1};
    debugger.tintAndCount(fixture.workload);
    EXPECT_EQ(fixture.color(0, 0, 1), Highlight);
    EXPECT_EQ(fixture.color(0, 0, 0), Grey);
}

TEST(DebuggerTint, CountsAndTheViewedImageAddress) {
    struct Case {
        int32_t viewFramebuffer;
        bool viewDepth;
        uint32_t address;
    };
    const Case cases[] = {
        {-1, false, 0xAAAA}, // no pair viewed: the last address stays
        {0, false, 0x100000},
        {0, true, 0x200000},
        {1, false, 0x300000},
        {1, true, 0x400000},
    };
    DebuggerWorkload fixture;
    // The fixture is shared because tintAndCount changes only override colours. Each case uses a
    // new inspector, so the 0xAAAA seed is the only earlier address.
    for (const Case& c : cases) {
        DebuggerInspector debugger;
        debugger.debuggerRenderer.framebufferAddress = 0xAAAA;
        // The pair limit doubles as the viewed pair; -1 views none and leaves the address
        // untouched.
        debugger.debuggerRenderer.framebufferPairLimit = c.viewFramebuffer;
        debugger.debuggerRenderer.viewDepth = c.viewDepth;
        const DebuggerInspector::FrameStats stats = debugger.tintAndCount(fixture.workload);
        EXPECT_EQ(debugger.debuggerRenderer.framebufferAddress, c.address) << c.viewFramebuffer << c.viewDepth;
        EXPECT_EQ(stats.drawCalls, 5u);
        // The count is 1 + 2 + 2 + 4 + 8 over the five calls, whichever pair is viewed.
        EXPECT_EQ(stats.triangles, 17u);
        // The synchronized first pair and the last pair.
        EXPECT_EQ(stats.rdramSynchronizations, 2u);
    }
}

TEST(DebuggerCamera, StartsFromTheLastPairsFirstPerspectiveProjection) {
    DebuggerWorkload fixture;
    DebuggerInspector debugger;
    // Before any start the camera is disabled, with near 1, far 1000 and fov 0.75.
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.nearPlane, 1.0f);
    EXPECT_EQ(debugger.camera.farPlane, 1000.0f);
    EXPECT_EQ(debugger.camera.fov, 0.75f);

    // A stale scene index shows that starting resets it to 0.
    debugger.camera.sceneIndex = 9;
    debugger.startFreeCamera(fixture.workload);
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.sceneIndex, 0u);
    // The last pair's first perspective projection uses transform 2, which is translation(1, 2,
    // 3). The view keeps x = 1 in its last row, and the inverse negates the row, giving -2 for y.
    EXPECT_EQ(debugger.camera.viewMatrix[3][0], 1.0f);
    EXPECT_EQ(debugger.camera.invViewMatrix[3][1], -2.0f);
    // Planes and fov are compared with the helpers' own readings of the same matrix: near about 1
    // and far about 101 for this projection.
    EXPECT_NEAR(debugger.camera.nearPlane, nearPlaneFromProj(perspective()), 1e-5f);
    EXPECT_NEAR(debugger.camera.farPlane, farPlaneFromProj(perspective()), 1e-3f);
    EXPECT_NEAR(debugger.camera.fov, fovFromProj(perspective()), 1e-5f);
}

TEST(DebuggerWarnings, AWarningFocusesTheCallThatHoldsItsSubject) {
    DebuggerWorkload fixture;
    // Load operations: call (0,0,1) holds [3, 5).
    fixture.workload.fbPairs[0].projections[0].gameCalls[1].callDesc.loadOperationsStart = 3;
    fixture.workload.fbPairs[0].projections[0].gameCalls[1].callDesc.loadOperationsCount = 2;
    struct Case {
        CommandWarning warning;
        bool focuses;
        DebuggerInspector::CallIndices call;
        int32_t loadOperation;
        int32_t tile;
    };
    // Tile 5 is held by (1,0,0) through its range [5, 6), and tile 3 by (0,0,1) through [2, 4);
    // tile 6 lies past every call's range. A focused load or tile is also selected, and the other
    // selection stays -1.
    const Case cases[] = {
        {{CommandWarning::LoadOperation, "load", 4}, true, {0, 0, 1}, 4, -1},
        {{CommandWarning::TextureTile, "tile", 5}, true, {1, 0, 0}, -1, 5},
        {{CommandWarning::TextureTile, "tile", 3}, true, {0, 0, 1}, -1, 3},
        {{CommandWarning::DrawCall, "call", 0, 1, 1}, true, {1, 1, 0}, -1, -1},
        {{CommandWarning::LoadOperation, "nowhere", 9}, false, {}, -1, -1},
        {{CommandWarning::TextureTile, "nowhere", 6}, false, {}, -1, -1},
    };
    for (const Case& c : cases) {
        // A fresh inspector per case keeps an earlier focus from satisfying a later expectation.
        DebuggerInspector debugger;
        debugger.focusOnWarning(fixture.workload, c.warning);
        EXPECT_EQ(debugger.focusRequested, c.focuses) << c.warning.message;
        EXPECT_EQ(debugger.focusedCall, c.call) << c.warning.message << c.warning.index;
        EXPECT_EQ(debugger.selectedLoadOperation, c.loadOperation) << c.warning.message;
        EXPECT_EQ(debugger.selectedTile, c.tile) << c.warning.message;
    }
}

// One inspector lives across frames, so keys, limits and focus carry from one inspect call to the
// next.
class DebuggerGuiTest : public ::testing::Test {
protected:
    // A frame of the debugger; with `openDepth` its text, every header open
    // and tree nodes open to that depth.
    std::string inspect(int openDepth = -1) {
        // A negative depth runs a plain frame with no text log. Otherwise the shared helper opens
        // the headers before the frame is drawn, so their contents reach the log.
        if (openDepth < 0) {
            gui.begin();
        } else {
            gui.beginLogged(openDepth);
            test::openDebuggerHeaders(fixture.workload);
        }
        debugger.inspect(nullptr, vi, fixture.workload, nullptr, nullptr, key, createPreset);
        return gui.end();
    }

    static int count(const std::string& text, const std::string& part) {
        int found = 0;
        // Searching again from at + 1 counts overlapping matches too; text without the part
        // returns 0.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) found++;
        return found;
    }

    test::HeadlessGui gui;
    DebuggerWorkload fixture;
    DebuggerInspector debugger;
    VI vi;
    DrawCallKey key;
    bool createPreset = true;
};

TEST_F(DebuggerGuiTest, F4PausesAndResumes) {
    // The fixture sets createPreset to true, and one frame is enough for it to read false.
    inspect();
    EXPECT_FALSE(debugger.paused);
    EXPECT_FALSE(createPreset);
    gui.setKey(SDL_SCANCODE_F4, true);
    inspect();
    EXPECT_TRUE(debugger.paused);
    // Held for one more frame: no repeat yet.
    inspect();
    EXPECT_TRUE(debugger.paused);
    // Releasing the key for a frame lets the next press count as a new press, which unpauses.
    gui.setKey(SDL_SCANCODE_F4, false);
    inspect();
    gui.setKey(SDL_SCANCODE_F4, true);
    inspect();
    EXPECT_FALSE(debugger.paused);
}

TEST_F(DebuggerGuiTest, LimitsShrinkToTheWorkload) {
    // The frame clamps oversized limits: the pair limit to index 1, the last of two pairs, and the
    // call limit to the 5 calls.
    debugger.debuggerRenderer.framebufferPairLimit = 7;
    debugger.debuggerRenderer.drawCallLimit = 70;
    inspect();
    EXPECT_EQ(debugger.debuggerRenderer.framebufferPairLimit, 1);
    EXPECT_EQ(debugger.debuggerRenderer.drawCallLimit, 5);

    // With no pairs, the pair limit falls to -1, the call limit to 0, and every count line reads
    // zero.
    fixture.workload.reset();
    const std::string text = inspect(0);
    EXPECT_EQ(debugger.debuggerRenderer.framebufferPairLimit, -1);
    EXPECT_EQ(debugger.debuggerRenderer.drawCallLimit, 0);
    for (const char* line : {"Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0", "RDRAM Synchronizations: 0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(DebuggerGuiTest, TheTreeShowsPairsProjectionsAndCalls) {
    FramebufferPair& pair = fixture.workload.fbPairs[0];
    pair.displayListAddress = 0x80123450;
    pair.flushReason = FramebufferPair::FlushReason::ColorImageChanged;
    FramebufferOperation write;
    write.writeChanges = {0x100000, 42};
    pair.startFbOperations.push_back(write);
    fixture.workload.commandWarnings.push_back({CommandWarning::DrawCall, "A suspicious call", 0, 0, 0});
    // The VI status feeds the Type, Anti-Aliasing Mode and Pixel Advance lines below; origin 0x280
    // is printed as 640 / 0x280.
    vi.status = 0x3202;
    vi.origin = 0x280;

    // Depth 8 reaches the calls' nested rows, such as the matrix group and the estimated view,
    // whose last row is translation(0, 0, -5).
    const std::string text = inspect(8);
    for (const char* line : {
             "Pause (F4)",
             "Draw calls: 5",
             "Triangles: 17",
             "Framebuffer Pairs: 2",
             "RDRAM Synchronizations: 2",
             "Type: 16_BIT",
             "Anti-Aliasing Mode: RESAMP_ONLY",
             "Pixel Advance: 3",
             "Origin: 640 / 0x280",
             "A suspicious call",
             "Framebuffers #0",
             "Framebuffers #1",
             "Display List Address: 0x80123450",
             "Flush Reason: The color image was changed.",
             "Flush Reason: No valid reason provided.",
             "Address: 1048576 / 0x100000",
             "Color format: G_IM_FMT_RGBA",
             "Pixel size: G_IM_SIZ_16b",
             "Framebuffer Operations(Start)",
             "Operation #0",
             "WriteChanges",
             "Tile ID: 42",
             "Perspective #0",
             "Rectangle #1",
             "Orthographic #0",
             "Perspective #1",
             "Matrix group:",
             "View (estimate):",
             "0.000000 0.000000 -5.000000 1.000000",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Pair 0's projections hold calls 0, 1 and 0, and pair 1's projections hold one call each,
    // giving four #0 and one #1.
    EXPECT_EQ(count(text, "Call #0"), 4);
    EXPECT_EQ(count(text, "Call #1"), 1);
    // Only start operations were added, so no end section is drawn.
    EXPECT_EQ(text.find("Framebuffer Operations(End)"), std::string::npos);
}

TEST_F(DebuggerGuiTest, AFocusOpensOnlyThePathToTheFocusedTile) {
    // Distinct widths 100..105 let the text show which tile's details were opened.
    for (uint32_t t = 0; t < 6; t++) {
        fixture.workload.data.callTiles[t].sampleWidth = uint16_t(100 + t);
    }
    // Tile 3 belongs to call (0,0,1), whose tiles are [2, 4), so it is that call's tile #1, with
    // width 103.
    debugger.focusOnWarning(fixture.workload, {CommandWarning::TextureTile, "tile", 3});
    inspect();
    // The frame consumes the request, so later frames do not reopen the path.
    EXPECT_FALSE(debugger.focusRequested);

    // The next frame shows what the focus left open.
    gui.beginLogged(0);
    debugger.inspect(nullptr, vi, fixture.workload, nullptr, nullptr, key, createPreset);
    const std::string text = gui.end();
    EXPECT_NE(text.find("Framebuffers #0"), std::string::npos);
    EXPECT_NE(text.find("Perspective #0"), std::string::npos);
    EXPECT_EQ(text.find("Orthographic #0"), std::string::npos);
    EXPECT_NE(text.find("Texture tile #1:"), std::string::npos);
    EXPECT_EQ(count(text, "Sample Width"), 1);
    EXPECT_NE(text.find("Sample Width 103"), std::string::npos);
}

TEST_F(DebuggerGuiTest, TheCallViewShowsLoadsAndTilesByTheirRules) {
    DrawData& data = fixture.workload.data;
    LoadOperation block;
    block.type = LoadOperation::Type::Block;
    block.uls = 4;
    block.lrs = 1020;
    block.lrt = 77;
    // A block load with lrs 1020 prints as 255.00, which is 1020 / 4, and lrt appears under the
    // DXT label for this type.
    data.loadOperations = {block};
    // Call (1,0,0) also holds tile 5, so its load and its tile's texcoords show in the same call
    // view.
    DrawCall& call = fixture.workload.fbPairs[1].projections[0].gameCalls[0].callDesc;
    call.loadOperationsStart = 0;
    call.loadOperationsCount = 1;
    // Tile 5 saw texture coordinates; the other tiles did not.
    data.callTiles[5].minTexcoord[0] = -2;
    data.callTiles[5].minTexcoord[1] = 3;
    data.callTiles[5].maxTexcoord[0] = 40;
    data.callTiles[5].maxTexcoord[1] = 30;

    const std::string text = inspect(8);
    EXPECT_NE(text.find("Type: Block"), std::string::npos);
    EXPECT_NE(text.find("DXT 77"), std::string::npos);
    EXPECT_NE(text.find("Lower right S 1020 (255.00)"), std::string::npos);
    // Tiles without texcoords print no Min Texcoord line, so exactly one appears.
    EXPECT_EQ(count(text, "Min Texcoord"), 1);
    EXPECT_NE(text.find("Min Texcoord: -2 3"), std::string::npos);
    EXPECT_NE(text.find("Max Texcoord: 40 30"), std::string::npos);
    EXPECT_NE(text.find("Create draw call mod"), std::string::npos);
    EXPECT_NE(text.find("Color: ("), std::string::npos);
}

// Picking: screen triangles of Perspective calls and rectangles, nearest first.
class PickingTest : public ::testing::Test {
protected:
    // Every call goes into pair 0's Perspective #0 unless addRectangles switches to a Rectangle
    // projection for its own calls.
    void SetUp() override {
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        workload.fbPairs[0].changeProjection(0, Projection::Type::Perspective);
    }

    // A call of one triangle per entry, each with the depth of its corners.
    void addTriangles(std::initializer_list<std::array<float, 3>> triangles) {
        DrawData& data = workload.data;
        GameCall call;
        // Each triangle gets three fresh screen positions, so no vertices are shared. All
        // triangles cover (0,0), (100,0) and (0,100) and differ only in depth.
        call.faceIndicesStart = uint32_t(data.faceIndices.size());
        for (const auto& z : triangles) {
            const uint32_t v = uint32_t(data.posScreen.size());
            data.posScreen.push_back({0.0f, 0.0f, z[0], 1.0f});
            data.posScreen.push_back({100.0f, 0.0f, z[1], 1.0f});
            data.posScreen.push_back({0.0f, 100.0f, z[2], 1.0f});
            data.faceIndices.insert(data.faceIndices.end(), {v, v + 1, v + 2});
        }
        // triangleCount together with faceIndicesStart tells the picker which face indices belong
        // to this call.
        call.callDesc.triangleCount = uint32_t(triangles.size());
        workload.fbPairs[0].addGameCall(call);
    }

    void addRectangles(std::initializer_list<FixedRect> rects) {
        FramebufferPair& pair = workload.fbPairs[0];
        // Switching away and back starts new projections: Rectangle #1 and then Perspective #2.
        // That is why triangles added afterwards land in projection 2.
        pair.changeProjection(0, Projection::Type::Rectangle);
        for (const FixedRect& rect : rects) {
            GameCall call;
            call.callDesc.rect = rect;
            pair.addGameCall(call);
        }
        pair.changeProjection(0, Projection::Type::Perspective);
    }

    WorkloadSlot workload;
};

TEST_F(PickingTest, HitsComeNearestFirstAndOnce) {
    addTriangles({{0.4f, 0.4f, 0.4f}});               // (0,0,0): depth 0.4
    addRectangles({{0, 0, 400, 400}, {0, 0, 80, 80}}); // (0,1,0): 1 - 1/4, (0,1,1): 1 - 2/4
    addTriangles({{2.0f, 2.0f, 2.0f}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.1f}}); // (0,2,0): 0.2
    struct Case {
        hlsl::float2 cursor;
        Calls calls;
    };
    // Ordered by depth: (0,2,0), then (0,0,0) at 0.4, (0,1,1) at 0.5 and (0,1,0) at 0.75. The
    // expected hits fit rectangle coordinates in quarter pixels, where 400 reaches 100 and 80 only
    // 20. So (50, 50) misses the small rectangle, and at (90, 90) u + v = 1.8 misses the
    // triangles.
    const Case cases[] = {
        {{10.0f, 10.0f}, {{0, 2, 0}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}}},
        // On the hypotenuse (u + v = 1): still inside the triangles.
        {{50.0f, 50.0f}, {{0, 2, 0}, {0, 0, 0}, {0, 1, 0}}},
        // Only the larger rectangle reaches here.
        {{90.0f, 90.0f}, {{0, 1, 0}}},
        {{200.0f, 200.0f}, {}},
        {{-1.0f, 5.0f}, {}},
    };
    // Call (0,2,0) is listed once, even though all three of its triangles cover these cursors.
    for (const Case& c : cases) {
        EXPECT_EQ(DebuggerInspector::callsAt(workload, c.cursor), c.calls) << c.cursor.x << " " << c.cursor.y;
    }
}

TEST_F(PickingTest, ThePopupListsOnlyCallsThatStillExist) {
    // The two calls share one projection, at depths 0.5 and 0.25, so the nearer call #1 is listed
    // first.
    addTriangles({{0.5f, 0.5f, 0.5f}});
    addTriangles({{0.25f, 0.25f, 0.25f}});
    test::HeadlessGui gui;
    DebuggerInspector debugger;

    // A workload without pairs is ignored.
    WorkloadSlot empty;
    // Picking in an empty workload leaves popupCalls empty.
    debugger.rightClick(empty, {10.0f, 10.0f});
    EXPECT_TRUE(debugger.popupCalls.empty());

    gui.begin();
    // The pick is made inside a GUI frame, and popupCalls then holds the hits nearest first.
    debugger.rightClick(workload, {10.0f, 10.0f});
    EXPECT_EQ(debugger.popupCalls, (Calls{{0, 0, 1}, {0, 0, 0}}));
    EXPECT_FALSE(debugger.checkPopup(workload));
    gui.end();
    using Entries = std::vector<std::pair<DebuggerInspector::CallIndices, std::string>>;
    EXPECT_EQ(debugger.popupEntries(workload), (Entries{{{0, 0, 1}, "Framebuffers #0 - Perspective #0 - Call #1"},
                                                        {{0, 0, 0}, "Framebuffers #0 - Perspective #0 - Call #0"}}));

    // The workload shrank: the popup, still open, lists what is left.
    workload.fbPairs[0].projections[0].gameCallCount = 1;
    EXPECT_EQ(debugger.popupEntries(workload), (Entries{{{0, 0, 0}, "Framebuffers #0 - Perspective #0 - Call #0"}}));
    gui.begin();
    EXPECT_FALSE(debugger.checkPopup(workload));
    gui.end();
    EXPECT_EQ(debugger.popupCalls.size(), 2u);
    EXPECT_FALSE(debugger.hoveredCall.has_value());
}

} // namespace
} // namespace Vesk
