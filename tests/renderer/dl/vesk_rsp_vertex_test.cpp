/*
 * Tests how the RSP turns vertex loads into frame data. Each setVertex, setVertexPD or
 * setVertexEXV1 call reads vertices from the fixture's memory and writes positions, texture
 * coordinates, colour or normal bytes and velocities into data(). It also maps the 256 vertex
 * slots in vertexIndices to those entries. The geometry-mode bits passed to setUpGeometry decide
 * whether a load also appends light, fog and look-at records, and later loads reuse those records
 * while the state behind them is unchanged. Memory written with putVertex, putLight and putHalf,
 * and state set with setLight, setFog or setLookAt, must come before the load that reads them.
 */
#include <array>

#include "vesk_frame_fixture.h"

using namespace Vesk;
using hlsl::float2;
using hlsl::float3;
using hlsl::float4;

namespace {

constexpr uint32_t Fog = RSP::GeometryFog;
constexpr uint32_t Lighting = RSP::GeometryLighting;
constexpr uint32_t TextureGen = RSP::GeometryTextureGen;
constexpr uint32_t TextureGenLinear = RSP::GeometryTextureGenLinear;
constexpr uint32_t Positional = RSP::GeometryPositionalLighting;
// Fixture address of the vertex array. Each vertex takes 16 bytes, so vertex i sits at Vertices +
// 16 * i.
constexpr uint32_t Vertices = 0x3000;

struct RSPVertices : test::FrameFixture {
    RSPVertices() { setImages(); }

    // Writes three lights 16 bytes apart and points slots 0 to 2 at them. The count is 2, yet a
    // lit load also records the slot-2 light, so three records are expected.
    void putLights() {
        putLight(0x4000, 255, 0, 0, 0, 127, 0);
        putLight(0x4010, 0, 255, 0, 127, 0, 0);
        putLight(0x4020, 10, 20, 30, 0, 0, 0);
        rsp.setLight(0, 0x4000);
        rsp.setLight(1, 0x4010);
        rsp.setLight(2, 0x4020);
        rsp.setLightCount(2);
    }
};

} // namespace

TEST_F(RSPVertices, SlotRangesMustExist) {
    setUpGeometry();
    // Arguments are address, count and first slot. A count of zero loads nothing, but the load
    // still records both transforms and sets the projection index to 0.
    rsp.setVertex(Vertices, 0, 5);
    EXPECT_EQ(data().vertexCount(), 0u);
    EXPECT_EQ(data().worldTransforms.size(), 1u) << "an empty load still records a changed world transform";
    EXPECT_EQ(data().viewProjTransforms.size(), 1u);
    EXPECT_EQ(rsp.curProjectionIndex, 0);

    testing::internal::CaptureStderr();
    // All three overrun the 256 slots (two vertices from slot 255, slot 256 itself, an enormous
    // count), and together they print the warning only once.
    rsp.setVertex(Vertices, 2, 255);
    rsp.setVertex(Vertices, 1, 256);
    rsp.setVertex(Vertices, 0xFFFFFFFF, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list names a vertex beyond the 256 vertex slots; such commands are ignored.\n");
    EXPECT_EQ(data().vertexCount(), 0u);
    putVertex(Vertices, {7, 8, 9});
    // Slot 255 is the last valid slot, so one vertex there is accepted and maps to frame vertex 0.
    rsp.setVertex(Vertices, 1, 255);
    EXPECT_EQ(data().vertexCount(), 1u);
    EXPECT_EQ(rsp.vertexIndices[255], 0u);
    EXPECT_EQ(data().pos[0], float3(7, 8, 9));
}

TEST_F(RSPVertices, TwoLightFoggedLoadRecordsLightsFogAndTagsOnce) {
    setUpGeometry(Lighting | Fog);
    putLights();
    rsp.setFog(256, -128);
    for (uint32_t i = 0; i < 3; i++) putVertex(Vertices + 16 * i, {int16_t(i), 0, 0, 0, 0, 1, 2, 3, 4});
    // Light colours are divided by 255, so 255 becomes 1. Each vertex is tagged with light count 3
    // and light index 0, the first record. Its fog index is 1, one above the record's position,
    // because a tag of 0 is used when fog is off.
    rsp.setVertex(Vertices, 3, 0);
    ASSERT_EQ(data().rspLightVector.size(), 3u);
    EXPECT_EQ(data().rspLightVector[0].posDir, float3(0, 127, 0));
    EXPECT_EQ(data().rspLightVector[0].col, float3(1, 0, 0));
    EXPECT_EQ(data().rspLightVector[1].posDir, float3(127, 0, 0));
    EXPECT_EQ(data().rspLightVector[2].col, float3(10, 20, 30) / 255.0f);
    ASSERT_EQ(data().rspFogVector.size(), 1u);
    EXPECT_EQ(data().rspFogVector[0].mul, 256.0f);
    EXPECT_EQ(data().rspFogVector[0].offset, -128.0f);
    EXPECT_EQ(data().lightCounts, (std::vector<uint8_t>{3, 3, 3}));
    EXPECT_EQ(data().lightIndices, (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(data().fogIndices, (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(data().lookAtIndices, (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(data().normCol[2], (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(data().vel[1], float3());
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::Lights));

    // Reloading with unchanged lights and fog tags three more vertices but appends no records.
    rsp.setVertex(Vertices, 3, 3);
    EXPECT_EQ(data().rspLightVector.size(), 3u);
    EXPECT_EQ(data().rspFogVector.size(), 1u);
    EXPECT_EQ(data().lightCounts.size(), 6u);
    EXPECT_EQ(data().fogIndices[5], 1);

    // Without the bits the tags are 0 and nothing new is recorded.
    rsp.clearGeometryMode(Lighting | Fog);
    rsp.setFog(1, 1);
    rsp.setVertex(Vertices, 1, 0);
    EXPECT_EQ(data().lightCounts.back(), 0);
    EXPECT_EQ(data().fogIndices.back(), 0);
    EXPECT_EQ(data().rspFogVector.size(), 1u);
}

TEST_F(RSPVertices, TextureCoordinatesAndLookAt) {
    setUpGeometry();
    putVertex(Vertices, {0, 0, 0, 32, -64});
    // Coordinates are raw value times scale over 2^21: for s, 32 * 0x8000 / 2097152 = 0.5.
    rsp.setTexture(0, 0, 1, 0x8000, 0xFFFF);
    rsp.setVertex(Vertices, 1, 0);
    EXPECT_EQ(data().tc[0], float2(0.5f, -64.0f * 65535.0f / 2097152.0f));

    // Generated coordinates need only the scales; the look-at record is
    // appended once and tagged with its kind.
    rsp.setGeometryMode(Lighting | TextureGen | TextureGenLinear);
    putLight(0x4100, 0, 0, 0, 3, 4, 0);
    // The look-at direction is normalised: (3, 4, 0) has length 5, giving (0.6, 0.8, 0).
    rsp.setLookAt(1, 0x4100);
    EXPECT_EQ(rsp.lookAt[1], float3(0.6f, 0.8f, 0));
    rsp.setVertex(Vertices, 1, 1);
    EXPECT_EQ(data().tc[1], float2(32768, 65535));
    ASSERT_EQ(data().rspLookAtVector.size(), 1u);
    EXPECT_EQ(data().rspLookAtVector[0].y, float3(0.6f, 0.8f, 0));
    // The tag keeps the record index above two low bits, both of which are set in this mode.
    EXPECT_EQ(data().lookAtIndices[1], (0 << 2) | 2 | 1);
    putLight(0x4100, 0, 0, 0, 0, 0, 0);
    // Changing look-at 0 makes the next load append a second record, so that load's tag carries
    // index 1.
    rsp.setLookAt(0, 0x4100);
    EXPECT_EQ(rsp.lookAt[0], float3());
    rsp.setVertex(Vertices, 1, 2);
    EXPECT_EQ(data().lookAtIndices[2], (1 << 2) | 2 | 1);
}

TEST_F(RSPVertices, PositionalLightingTreatsRecordsWithoutAttenuationAsDirectional) {
    // Point lighting is switched on through the current microcode family, so the family is
    // installed and flagged before the load.
    interpreter.currentGBI = &family;
    family.pointLighting = 1;
    setUpGeometry(Lighting | Positional);
    // The last argument is the constant attenuation. The first light has 0 and keeps its direction
    // bytes. The second has 3 and takes its position from the halves at +8, +10 and +12, kl from
    // +7 and kq from +14.
    putLight(0x4000, 255, 255, 255, 0, 127, 0, 0);
    putLight(0x4010, 255, 255, 255, 0, 0, 0, 3);
    putHalf(0x4010 + 8, 100);
    putHalf(0x4010 + 10, -200);
    putHalf(0x4010 + 12, 300);
    putByte(0x4010 + 7, 5);
    putByte(0x4010 + 14, 9);
    rsp.setLight(0, 0x4000);
    rsp.setLight(1, 0x4010);
    rsp.setLightCount(2);
    rsp.setVertex(Vertices, 1, 0);
    ASSERT_EQ(data().rspLightVector.size(), 3u);
    EXPECT_EQ(data().rspLightVector[0].posDir, float3(0, 127, 0));
    EXPECT_EQ(data().rspLightVector[0].kc, 0u);
    EXPECT_EQ(data().rspLightVector[1].posDir, float3(100, -200, 300));
    EXPECT_EQ(data().rspLightVector[1].kc, 3u);
    EXPECT_EQ(data().rspLightVector[1].kl, 5u);
    EXPECT_EQ(data().rspLightVector[1].kq, 9u);
}

TEST_F(RSPVertices, ClipAndScreenPositions) {
    setUpGeometry();
    putVertex(Vertices, {1, 1, 0});
    putVertex(Vertices + 16, {-1, 0, 1});
    rsp.setVertex(Vertices, 2, 0);
    EXPECT_EQ(data().posTransformed[0], float4(1, 1, 0, 1));
    // 320 x 240 viewport: x 160 + 160 x, y 120 - 120 y.
    EXPECT_EQ(data().posScreen[0], float4(320, 0, 511.0f / 1024.0f, 0));
    // The expected depths fit (z + 1) * 511 / 1024: 511/1024 at z 0 and 1022/1024 at z 1.
    EXPECT_EQ(data().posScreen[1], float4(0, 120, 2 * 511.0f / 1024.0f, 0));

    // Vertex segment 0 supplies exact float positions beside the vertex array.
    putFloat(0x5000 + 12, 0.25f);
    putFloat(0x5000 + 16, 0.5f);
    putFloat(0x5000 + 20, -0.75f);
    // The array base sits one 16-byte vertex before Vertices, so the loaded vertex is segment
    // index 1. Its three floats are read 12 bytes into 0x5000.
    rsp.setVertexSegmentV1(true, 0, 0x5000, Vertices - 16);
    rsp.setVertex(Vertices, 1, 0);
    EXPECT_EQ(data().pos[2], float3(0.25f, 0.5f, -0.75f));
    EXPECT_EQ(data().posTransformed[2], float4(0.25f, 0.5f, -0.75f, 1));
    testing::internal::CaptureStderr();
    rsp.setVertexSegmentV1(true, 2, 0x5000, Vertices);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list sets a vertex segment above 1; such commands are ignored.\n");
    EXPECT_FALSE(rsp.vertexSegmentEnabled[1]);
}

TEST_F(RSPVertices, ModifiedVerticesAreCopiedOnceATriangleUsesThem) {
    setUpGeometry();
    putVertex(Vertices, {0, 0, 0});
    putVertex(Vertices + 16, {1, 0, 0});
    putVertex(Vertices + 32, {0, 1, 0});
    rsp.setVertex(Vertices, 3, 0);
    rsp.modifyVertex(0, 0x10, 0x11223344);
    EXPECT_EQ(data().vertexCount(), 3u) << "an unused vertex changes in place";
    EXPECT_EQ(data().normCol[0], (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));

    rsp.drawIndexedTri(0, 1, 2);
    // Once a triangle uses slot 1, the change goes to a copy appended as vertex 3, and slot 1 is
    // remapped to it. Offset 0x14 holds s and t in 1/32 units: 0x0040 = 64 gives 2, and 0xFFE0 =
    // -32 gives -1.
    rsp.modifyVertex(1, 0x14, 0x0040FFE0);
    ASSERT_EQ(data().vertexCount(), 4u);
    EXPECT_EQ(rsp.vertexIndices[1], 3u);
    EXPECT_EQ(data().tc[3], float2(2.0f, -1.0f));
    EXPECT_EQ(data().pos[3], data().pos[1]);
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{0, 1, 2})) << "the recorded triangle keeps the old vertex";
    // Later writes change the copy in place. At 0x18, x and y are in quarters, so 0x28 and 0x50
    // give 10 and 20. At 0x1C, 0x18000 / 65536 gives depth 1.5. Each write is logged as its word
    // offset, 6 or 7, followed by the value.
    rsp.modifyVertex(1, 0x18, 0x00280050);
    rsp.modifyVertex(1, 0x1C, 0x00018000);
    EXPECT_EQ(data().vertexCount(), 4u);
    EXPECT_EQ(data().posScreen[3], float4(10, 20, 1.5f, 0));
    EXPECT_EQ(data().modifyPos, (std::vector<uint32_t>{6, 0x00280050, 7, 0x00018000}));
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{0, 1, 2, 0, 3, 2}));

    testing::internal::CaptureStderr();
    // Slot 300 exceeds the slots. Slot 200 is in range but was never loaded, which produces the
    // second warning.
    rsp.modifyVertex(300, 0x10, 0);
    rsp.modifyVertex(200, 0x10, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list names a vertex beyond the 256 vertex slots; such commands are ignored.\n"
              "A display list draws with a vertex slot that holds no vertex of the current frame; such triangles "
              "are ignored.\n");
}

TEST_F(RSPVertices, PDAndEXV1Formats) {
    setUpGeometry();
    // Vertex-colour table: colour offset 8 reads its third word.
    for (uint32_t k = 0; k < 16; k++) putByte(0x6000 + k, uint8_t(0xC0 + k));
    // The byte at offset 7 of a PD vertex picks the colour entry, so offset 8 reads table bytes
    // 0xC8 to 0xCB. The s coordinate 64 is scaled by 0xFFFF over 2^21.
    rsp.setVertexColorPD(0x6000);
    putHalf(0x7004, 3);
    putHalf(0x7006, 4);
    putHalf(0x7008, 5);
    putByte(0x7004 + 7, 8);
    putHalf(0x7004 + 8, 64);
    rsp.setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
    rsp.setVertexPD(0x7004, 1, 0);
    EXPECT_EQ(data().pos[0], float3(3, 4, 5));
    EXPECT_EQ(data().normCol[0], (std::array<uint8_t, 4>{0xC8, 0xC9, 0xCA, 0xCB}));
    EXPECT_EQ(data().tc[0].x, 64.0f * 65535.0f / 2097152.0f);

    // EXV1: position, then the previous position for the velocity.
    putVertex(0x7100, {10, 20, 30});
    putHalf(0x7100 + 16, 7);
    putHalf(0x7100 + 18, 20);
    putHalf(0x7100 + 20, 40);
    putVertex(0x7118, {1, 1, 1});
    putHalf(0x7118 + 16, 1);
    putHalf(0x7118 + 18, 1);
    putHalf(0x7118 + 20, 1);
    // EXV1 vertices take 24 bytes: a 16-byte vertex, then the previous position at +16. Velocity
    // is position minus previous position, (10, 20, 30) - (7, 20, 40) = (3, 0, -10). Slots 4 and 5
    // map to frame vertices 1 and 2, after the PD vertex.
    rsp.setVertexEXV1(0x7100, 2, 4);
    ASSERT_EQ(data().vertexCount(), 3u);
    EXPECT_EQ(data().vel.size(), 3u);
    EXPECT_EQ(data().vel[1], float3(3, 0, -10));
    EXPECT_EQ(data().vel[2], float3());
    EXPECT_EQ(data().pos[2], float3(1, 1, 1));
    EXPECT_EQ(rsp.vertexIndices[5], 2u);
}
