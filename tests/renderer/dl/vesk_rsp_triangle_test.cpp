/*
 * Tests triangle drawing through the RSP with the frame fixture. Vertices are written as 16-byte
 * records and loaded under the fixture's transforms, then drawIndexedTri is checked for culling
 * and winding, for growth of the pair's colour, depth and scissor rectangles, and for when texture
 * or mode changes close the open draw call. Further tests cover depth and w branches, the
 * geometry, other-mode and viewport stacks with the other mode mirrored into the RDP, light
 * records, and the vertex z test bracket. The constructor calls setImages, and most tests call
 * setUpGeometry before loading vertices.
 */
#include <string>

#include "vesk_frame_fixture.h"

using namespace Vesk;
using hlsl::float3;

namespace {

constexpr uint32_t Vertices = 0x3000;
// Bit 5 of the low other-mode word; setOtherMode takes the high word first, as
// ModesStacksAndSwitches shows.
constexpr uint32_t ZUpdate = 0x20;

struct RSPTriangles : test::FrameFixture {
    RSPTriangles() { setImages(); }

    // Loads screen-space corners through the identity transforms: x and y in
    // clip units, so (-1, 1) is the top left of the 320 x 240 viewport.
    void loadVertices(std::initializer_list<Vertex> vertices) {
        uint32_t address = Vertices;
        for (const Vertex& v : vertices) {
            putVertex(address, v);
            address += 16;
        }
        rsp.setVertex(Vertices, uint32_t(vertices.size()), 0);
    }
};

} // namespace

TEST_F(RSPTriangles, CullingAndWinding) {
    const struct {
        const char* name;
        uint32_t geometryMode;
        // A clockwise triangle on screen (negative area) when true.
        bool facingAway;
        bool recorded;
        std::vector<uint32_t> faces;
        bool areas;
    } cases[] = {
        {"no culling", 0, false, true, {0, 1, 2}, true},
        {"both faces culled", test::CullBoth, false, false, {}, false},
        // Reversed, the visible winding faces away and draws no area.
        {"front faces culled reverses the winding", test::CullFront, false, true, {2, 1, 0}, false},
        {"front faces culled, facing away", test::CullFront, true, true, {1, 2, 0}, true},
        {"back faces culled, facing away", test::CullBack, true, true, {0, 2, 1}, false},
        {"no culling, facing away", 0, true, true, {0, 2, 1}, true},
    };
    // Each case resets the state, re-attaches the GBI family and starts a new workload with its
    // own colour image address, so no case shares a pair with another.
    for (const auto& c : cases) {
        state.reset();
        rsp.setGBI(&family);
        queue.advanceToNextWorkload();
        work().begin(0);
        setImages(uint32_t(0x80000 + 0x1000 * queue.cursor));
        setUpGeometry(c.geometryMode);
        // With front culling the recorded indices come out reversed in both windings. A triangle
        // that survives culling but faces the culled way is still recorded and counted, yet grows
        // no area; culling both faces records nothing.
        loadVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        if (c.facingAway) {
            rsp.drawIndexedTri(0, 2, 1);
        } else {
            rsp.drawIndexedTri(0, 1, 2);
        }
        EXPECT_EQ(state.drawCall.triangleCount, c.recorded ? 1u : 0u) << c.name;
        EXPECT_EQ(data().faceIndices, c.faces) << c.name;
        EXPECT_EQ(!pair().drawColorRect.isNull(), c.areas) << c.name;
        EXPECT_EQ(!pair().scissorRect.isNull(), c.areas) << c.name;
    }
}

TEST_F(RSPTriangles, DrawnAreasFollowViewportScissorAndDepthUpdate) {
    setUpGeometry();
    rsp.setOtherMode(0, ZUpdate);
    loadVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 0}, {4, 3, 0}, {3, 4, 0}, {-2, -2, 0}, {2, -2, 0},
                  {-2, 2, 0}});
    // Clip x 0 to 1 maps to pixels 160 to 320, and y 0 to 1 maps to rows 120 to 0. In quarter
    // pixels that is 640 to 1280 across and 0 to 480 down.
    rsp.drawIndexedTri(0, 1, 2);
    // Pixels 160 to 320 across and 0 to 120 down, in quarter pixels.
    EXPECT_EQ(pair().drawColorRect, FixedRect(640, 0, 1280, 480));
    EXPECT_EQ(pair().drawDepthRect, FixedRect(640, 0, 1280, 480));
    // The scissor the fixture sets is recorded whole.
    EXPECT_EQ(pair().scissorRect, FixedRect(0, 0, 8192, 8192));

    // Entirely outside the viewport: counted, but no area grows.
    rsp.drawIndexedTri(3, 4, 5);
    // A triangle at (3,3) lies wholly outside the viewport: it is counted but adds no area.
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(pair().drawColorRect, FixedRect(640, 0, 1280, 480));

    // Depth update off: the colour area only.
    rsp.setOtherMode(0, 0);
    // This triangle covers the whole viewport, so the colour area is clipped to 0 to 1280 by 0 to
    // 960, while the depth area keeps its old size.
    rsp.drawIndexedTri(6, 7, 8);
    EXPECT_EQ(pair().drawColorRect, FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(pair().drawDepthRect, FixedRect(640, 0, 1280, 480));

    // Clip ratios widen the viewport rectangle; one edge moves on its own.
    rdp.setScissor(0, -4000, -4000, 8000, 8000);
    // The scissor is widened first so it does not cut the result. Ratio 2 doubles the viewport
    // about its centre (640, 480), giving -640 to 1920 across and -480 to 1440 down.
    rsp.setClipRatioAll(2);
    EXPECT_TRUE(rsp.viewportChanged);
    rsp.drawIndexedTri(6, 7, 8);
    EXPECT_EQ(pair().drawColorRect, FixedRect(-640, -480, 1920, 1440));
    rsp.setClipRatioEdge(0, 1);
    // The area is cleared so the union with the earlier wider rectangle does not hide the moved
    // left edge, which is now back at ratio 1, at 0.
    pair().drawColorRect.reset();
    rsp.drawIndexedTri(6, 7, 8);
    EXPECT_EQ(pair().drawColorRect, FixedRect(0, -480, 1920, 1440));
    testing::internal::CaptureStderr();
    // Edge 4 is refused, and clipRatios[3] keeps the -2 that setClipRatioAll(2) left there.
    rsp.setClipRatioEdge(4, 9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list sets a clip ratio edge above 3; such commands are ignored.\n");
    EXPECT_EQ(rsp.clipRatios[3], -2);
}

TEST_F(RSPTriangles, TextureSettingsReachTheCallOncePerChange) {
    setUpGeometry();
    loadVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Tile 2 with level argument 1 is stored as textureLevels 2, one more than the argument.
    rsp.setTexture(2, 1, 1, 0x8000, 0x8000);
    rsp.drawIndexedTri(0, 1, 2);
    rsp.drawIndexedTri(0, 1, 2);
    // No game call has been closed, so both triangles stay in the open call.
    EXPECT_EQ(pair().projections[0].gameCallCount, 0u) << "unchanged settings keep the call open";
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(state.drawCall.textureTile, 2);
    EXPECT_EQ(state.drawCall.textureLevels, 2);
    EXPECT_EQ(state.drawCall.textureOn, 1);
    rsp.setTexture(2, 3, 1, 0x8000, 0x8000);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(state.drawCall.textureLevels, 4);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
    // The triangles drawn before the change were closed with their own settings.
    ASSERT_EQ(pair().projections[0].gameCallCount, 1u);
    // The changed level count closed the open call with its two triangles and their old levels
    // before the new triangle began a fresh call.
    EXPECT_EQ(pair().projections[0].gameCalls[0].callDesc.triangleCount, 2u);
    EXPECT_EQ(pair().projections[0].gameCalls[0].callDesc.textureLevels, 2);
}

TEST_F(RSPTriangles, DepthAndWBranches) {
    setUpGeometry();
    // Screen z 0.5: viewport z scale and translation 512 / 1024, vertex z 0.
    putViewport(0x1100, 640, 480, 512, 640, 480, 0);
    // The viewport puts the vertex at screen z 0.5, which the branch compares as 512 in 16.16
    // form.
    rsp.setViewport(0x1100);
    loadVertices({{0, 0, 1}});
    DisplayList list[4];
    // A taken branch is expected to leave dl one record before the record at 0x8000 in emulated
    // memory.
    const auto target = reinterpret_cast<DisplayList*>(memory.data() + 0x8000) - 1;
    const struct {
        uint32_t z;
        bool forced;
        bool taken;
    } cases[] = {{512u << 16, false, false}, {513u << 16, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        DisplayList* dl = &list[0];
        rsp.forceBranch(c.forced);
        rsp.branchZ(0x8000, 0, c.z, &dl);
        EXPECT_EQ(dl, c.taken ? target : &list[0]) << c.z;
    }
    rsp.forceBranch(false);
    DisplayList* dl = &list[0];
    rsp.branchW(0x8000, 0, 1, &dl);
    EXPECT_EQ(dl, &list[0]) << "w 1 is not below 1";
    rsp.branchW(0x8000, 0, 2, &dl);
    EXPECT_EQ(dl, target);
    dl = &list[0];
    configuration.forceBranches = true;
    // The configuration flag forces the branch even with a limit of 0.
    rsp.branchW(0x8000, 7, 0, &dl);
    EXPECT_EQ(dl, target) << "the configuration forces every branch";
    configuration.forceBranches = false;
    dl = &list[0];
    testing::internal::CaptureStderr();
    // Vertex 300 and slot 256 are both refused with a single message, and dl stays where it was.
    rsp.branchZ(0x8000, 300, 0xFFFFFFFF, &dl);
    rsp.drawIndexedTri(0, 0, 256);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list names a vertex beyond the 256 vertex slots; such commands are ignored.\n");
    EXPECT_EQ(dl, &list[0]);
}

TEST_F(RSPTriangles, ModesStacksAndSwitches) {
    rsp.setGeometryMode(0x0F);
    rsp.clearGeometryMode(0x03);
    rsp.modifyGeometryMode(0xF0F0F0FF, 0x100);
    EXPECT_EQ(rsp.geometryModeStack.top(), 0x0080010Cu);
    rsp.pushGeometryMode();
    rsp.setGeometryMode(0x1);
    state.drawStatus.reset();
    rsp.popGeometryMode();
    // A pop restoring a different value marks GeometryMode; a pop at one entry restores nothing
    // and marks nothing.
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::GeometryMode));
    state.drawStatus.reset();
    rsp.popGeometryMode();
    EXPECT_FALSE(state.drawStatus.isChanged());
    EXPECT_EQ(rsp.geometryModeStack.top(), 0x0080010Cu);

    // The other mode is mirrored into the RDP after every change.
    rsp.setOtherMode(0x00200000, 0x11);
    // Every change is copied into rdp.otherMode at once, with H given first.
    EXPECT_EQ(rdp.otherMode.H, 0x00200000u);
    // The arguments are the field length and then the shift: length 2 at shift 4 clears 0x30 from
    // 0x11 and ORs in 0x20, giving 0x21.
    rsp.setOtherModeL(2, 4, 0x20);
    EXPECT_EQ(rdp.otherMode.L, 0x21u);
    rsp.setOtherModeH(2, 20, 0x00100000);
    EXPECT_EQ(rdp.otherMode.H, 0x00100000u);
    rsp.setOtherModeL(64, 0, 0x5);
    EXPECT_EQ(rdp.otherMode.L, 0x5u);
    rsp.setOtherModeL(8, 40, 0x6);
    EXPECT_EQ(rdp.otherMode.L, 0x7u);
    rsp.popOtherMode();
    EXPECT_EQ(rdp.otherMode.L, 0x7u) << "a pop at one entry leaves the RDP alone";
    rsp.pushOtherMode();
    rsp.setOtherMode(0, 0);
    state.drawStatus.reset();
    // The pop brings back 0x7 from the pushed entry and marks OtherMode because the value differs
    // from the zeroed top.
    rsp.popOtherMode();
    EXPECT_EQ(rdp.otherMode.L, 0x7u);
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::OtherMode));
    rsp.pushOtherMode();
    state.drawStatus.reset();
    rsp.popOtherMode();
    EXPECT_FALSE(state.drawStatus.isChanged()) << "equal entries mark nothing";

    state.drawStatus.reset();
    rsp.setObjRenderMode(0x8);
    EXPECT_EQ(rsp.objRenderMode, 8u);
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::ObjRenderMode));

    // Viewports take the alignment in force and stack sixteen deep.
    rdp.setColorImage(0, 2, 320, 0);
    // The alignment in force when the viewport is set is stored with it as the entry's origin,
    // here 1024.
    putViewport(0x1200, 640, 480, 511, 640, 480, 511);
    rsp.setViewportAlign(1024, 8, -4);
    rsp.setViewport(0x1200);
    EXPECT_EQ(rsp.viewportStack.top().viewport.translate, float3(482, 119, 511.0f / 1024.0f));
    EXPECT_EQ(rsp.viewportStack.top().origin, 1024);
    // Pushes past sixteen leave the size at 16, and the pop then restores the origin of 1024 from
    // below the explicit 0x0800 entry.
    for (int i = 0; i < 20; i++) rsp.pushViewport();
    EXPECT_EQ(rsp.viewportStack.size, 16);
    rsp.setViewport(0x1200, 0x0800, 0, 0);
    rsp.viewportChanged = false;
    rsp.popViewport();
    EXPECT_TRUE(rsp.viewportChanged);
    EXPECT_EQ(rsp.viewportStack.top().origin, 1024);

    // Changing the clipping flag closes the call; the same value does not.
    setUpGeometry();
    putVertex(Vertices, {});
    rsp.setVertex(Vertices, 1, 0);
    rsp.drawIndexedTri(0, 0, 0);
    // Setting the clipping flag to its current value keeps the call open; flipping it closes the
    // call, so the open call's triangle count drops to 0.
    rsp.setNoN(rsp.noN);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
    rsp.setNoN(!rsp.noN);
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
}

TEST_F(RSPTriangles, LightsAndTheirIndices) {
    putLight(0x4000, 1, 2, 3, 4, 5, 6, 7);
    rsp.setLight(2, 0x4000);
    EXPECT_TRUE(rsp.lightsChanged);
    EXPECT_EQ(rsp.lights[2].byte(3), 7);
    // The colour goes into both copies, bytes 0 to 3 and 4 to 7, with the low byte zero in each,
    // while the direction from byte 8 on is kept.
    rsp.setLightColor(2, 0x11223300);
    for (uint32_t k : {0u, 4u}) {
        EXPECT_EQ(rsp.lights[2].byte(k), 0x11);
        EXPECT_EQ(rsp.lights[2].byte(k + 2), 0x33);
        EXPECT_EQ(rsp.lights[2].byte(k + 3), 0);
    }
    EXPECT_EQ(rsp.lights[2].byte(8), 4) << "the direction stays";

    testing::internal::CaptureStderr();
    // Out-of-range light indices produce one message for both, and so do both oversized counts,
    // which are held at 7.
    rsp.setLight(8, 0x4000);
    rsp.setLightColor(200, 0xFFFFFFFF);
    rsp.setLightCount(12);
    rsp.setLightCount(9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list names a light above 7; such commands are ignored.\n"
              "A display list sets more than 7 lights; the count is held at 7.\n");
    EXPECT_EQ(rsp.lightCount, 7);

    // Seven lights and the ambient one fill all eight records.
    setUpGeometry(RSP::GeometryLighting);
    // Lighting records the seven lights plus the ambient one, eight in all, when the vertices
    // load.
    putVertex(Vertices, {});
    rsp.setVertex(Vertices, 1, 0);
    EXPECT_EQ(data().rspLightVector.size(), 8u);
    EXPECT_EQ(data().lightCounts[0], 8);
}

TEST_F(RSPTriangles, VertexZTestBracketsOneVertexCalls) {
    setUpGeometry(test::CullFront);
    loadVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rsp.drawIndexedTri(0, 1, 2);
    // The test bracket adds two calls after the first one: the middle one carries mode 1 with
    // vertex index 1, and the last one carries mode 2.
    rsp.vertexTestZ(1);
    EXPECT_EQ(rsp.vertexTestZIndex, 1u);
    rsp.endVertexTestZ();
    EXPECT_EQ(rsp.vertexTestZMode, 0);
    state.flush();
    // After the first triangle's reversed indices, faceIndices gains six more entries, all naming
    // vertex 1.
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{2, 1, 0, 1, 1, 1, 1, 1, 1}));
    const Projection& projection = pair().projections[0];
    ASSERT_EQ(projection.gameCallCount, 3u);
    EXPECT_EQ(projection.gameCalls[1].callDesc.vertexTestZ, 1);
    EXPECT_EQ(projection.gameCalls[1].callDesc.vertexTestZIndex, 1u);
    EXPECT_EQ(projection.gameCalls[2].callDesc.vertexTestZ, 2);
}
