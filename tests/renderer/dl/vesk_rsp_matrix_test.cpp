/*
 * Drives the RSP matrix commands through the shared frame fixture: matrices are written into
 * emulated memory in fixed or float form, loaded with flag bits, and the stacks, change flags and
 * per-workload transform records are read back. The tests cover how projection loads split into
 * view and projection parts, stack limits and pops, insertMatrix writes into the three matrix
 * images, and segment address translation. They also cover world transforms recorded once per
 * change, direct and float matrices, transform group stacks, and a workload handed over at a full
 * sync. Tests that record data call setImages and setUpGeometry first so that a pair and a
 * projection exist.
 */
#include <string>

#include "vesk_base/vesk_matrix.h"
#include "vesk_frame_fixture.h"

using namespace Vesk;
using hlsl::float4;
using hlsl::float4x4;
using test::MtxLoad;
using test::MtxProjection;
using test::MtxPush;

namespace {

// Loads use this address unless given another, and segmentedAddress and physicalAddress are
// checked against it.
constexpr uint32_t MatrixAddress = 0x2000;

// Matrices are built from rows with the translation in the fourth row, so mul(a, b) applies a
// first.
float4x4 rows(float4 r0, float4 r1, float4 r2, float4 r3) { return hlsl::float4x4_rows(r0, r1, r2, r3); }

float4x4 translation(float x, float y, float z) {
    return rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1});
}

struct RSPMatrices : test::FrameFixture {
    // The matrix is written in the fixed-point layout the RSP reads, then the matrix command runs
    // with the MtxLoad, MtxProjection and MtxPush flags given in params.
    void load(const float4x4& m, uint8_t params, uint32_t address = MatrixAddress) {
        putFixedMatrix(address, m);
        rsp.matrix(address, params);
    }
    const RSP::ProjectionEntry& projection() { return rsp.projectionMatrixStack.top(); }
};

} // namespace

// viewProj always holds the loaded matrix. Plain orthographic and perspective matrices go whole
// into proj with an identity view, and only the combined one is decomposed; that one still counts
// as Perspective.
TEST_F(RSPMatrices, ProjectionLoadsSplitOnlyCombinedMatrices) {
    const float4x4 ortho = rows({0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, -0.5f, 0}, {-1, 1, 0, 1});
    const float4x4 perspective = rows({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0});
    const float4x4 combined = rows({2, 0, 1, -1}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, 3, 5});
    const struct {
        const char* name;
        float4x4 m;
        bool split;
        Projection::Type type;
    } cases[] = {
        {"orthographic", ortho, false, Projection::Type::Orthographic},
        {"perspective", perspective, false, Projection::Type::Perspective},
        {"combined", combined, true, Projection::Type::Perspective},
    };
    for (const auto& c : cases) {
        // MtxLoad without MtxPush replaces the top entry, so every case writes over the same slot.
        load(c.m, MtxLoad | MtxProjection);
        EXPECT_EQ(projection().viewProj, c.m) << c.name;
        if (c.split) {
            float4x4 view, proj;
            matrixDecomposeViewProj(c.m, view, proj);
            EXPECT_NE(view, float4x4::identity()) << c.name;
            EXPECT_EQ(projection().view, view) << c.name;
            EXPECT_EQ(projection().proj, proj) << c.name;
        } else {
            EXPECT_EQ(projection().view, float4x4::identity()) << c.name;
            EXPECT_EQ(projection().proj, c.m) << c.name;
        }
        EXPECT_EQ(rsp.getCurrentProjectionType(), c.type) << c.name;
        EXPECT_TRUE(rsp.projectionMatrixChanged);
        EXPECT_TRUE(rsp.modelViewProjChanged);
        EXPECT_EQ(projection().segmentedAddress, MatrixAddress);
    }

    // Multiplying: an affine matrix goes to the view, any other to the projection.
    load(ortho, MtxLoad | MtxProjection);
    // After the orthographic load the view is identity. Multiplying the affine move gives view =
    // move with proj unchanged, and the perspective matrix then multiplies into proj as
    // perspective times ortho.
    const float4x4 move = translation(2, 3, 4);
    load(move, MtxProjection);
    EXPECT_EQ(projection().view, move);
    EXPECT_EQ(projection().proj, ortho);
    EXPECT_EQ(projection().viewProj, mul(move, ortho));
    load(perspective, MtxProjection);
    EXPECT_EQ(projection().view, move);
    EXPECT_EQ(projection().proj, mul(perspective, ortho));
}

TEST_F(RSPMatrices, ModelViewStackHoldsThirtyTwoEntries) {
    load(translation(1, 0, 0), MtxLoad);
    // The stack holds 32 entries. Pushes 0 to 30 fill slots 1 to 31, and pushes 31 to 39 find it
    // full and overwrite the top, leaving 39 there and 29 in slot 30.
    for (int i = 0; i < 40; i++) load(translation(float(i), 0, 0), MtxLoad | MtxPush);
    EXPECT_EQ(rsp.modelMatrixStack.size, 32);
    EXPECT_EQ(rsp.modelMatrixStack.top().matrix, translation(39, 0, 0));
    EXPECT_EQ(rsp.modelMatrixStack.entries[30].matrix, translation(29, 0, 0));
    // A multiply applies the new matrix first.
    load(translation(0, 5, 0), 0);
    // Params 0 multiplies without a load: translation(0,5,0) times translation(39,0,0) gives
    // translation(39,5,0).
    EXPECT_EQ(rsp.modelMatrixStack.top().matrix, translation(39, 5, 0));

    rsp.modelMatrixStack.size = 2;
    rsp.modelViewProjChanged = false;
    // A pop of 5 from two entries stops at one, so the bottom entry survives, and it still marks
    // the model-view-projection as changed.
    rsp.popMatrix(5);
    EXPECT_EQ(rsp.modelMatrixStack.size, 1);
    EXPECT_TRUE(rsp.modelViewProjChanged);

    rsp.projectionMatrixChanged = false;
    rsp.modelViewProjChanged = false;
    // A pop at one projection entry does nothing and flags nothing; a push copies the top without
    // flags, and the pop after it marks both.
    rsp.popProjectionMatrix();
    EXPECT_FALSE(rsp.projectionMatrixChanged);
    EXPECT_FALSE(rsp.modelViewProjChanged);
    rsp.pushProjectionMatrix();
    EXPECT_EQ(rsp.projectionMatrixStack.size, 2);
    EXPECT_FALSE(rsp.projectionMatrixChanged);
    rsp.popProjectionMatrix();
    EXPECT_TRUE(rsp.projectionMatrixChanged);
    EXPECT_TRUE(rsp.modelViewProjChanged);
}

// The offset reads as signed 16-bit. 0x00 to 0x3F reach the combined matrix, -0x40 to -0x01 the
// view-projection, and -0x80 to -0x41 the model-view, with integer halves in the first 0x20 bytes
// and fractions in the next. For example, 0x003C is byte 0x1C of the fractions: row 3, columns 2
// and 3.
TEST_F(RSPMatrices, InsertMatrixWritesHalvesOfTheNamedImage) {
    const struct {
        const char* name;
        uint32_t offset;
        // 0 model-view, 1 view-projection, 2 model-view-projection, 3 none.
        int target;
        int row, column;
        float first, second;
    } cases[] = {
        {"integer halves of the combined matrix", 0x0000, 2, 0, 0, 2.0f, -1.0f},
        {"fraction halves of the view-projection", 0xFFE0, 1, 0, 0, 0.5f, 0.25f},
        {"integer halves of the model-view, row 1", 0xFF88, 0, 1, 0, 2.0f, -1.0f},
        {"fraction halves of the combined matrix, row 3", 0x003C, 2, 3, 2, 0.5f, 0.25f},
        // Off a word boundary the offset is cut to the word, never past the row.
        {"half-word offset", 0x003E, 2, 3, 2, 0.5f, 0.25f},
        {"above the images", 0x0040, 3, 0, 0, 0, 0},
        {"last offset above the images", 0xFF7F, 3, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Every image and flag is cleared first, so each case sees only its own write.
        rsp.modelMatrixStack.top().matrix = {};
        rsp.projectionMatrixStack.top().viewProj = {};
        rsp.modelViewProjMatrix = {};
        rsp.modelViewProjInserted = false;
        rsp.projectionMatrixChanged = false;
        const bool fraction = c.first == 0.5f;
        // 0x80004000 puts fractions 0x8000/65536 = 0.5 and 0x4000/65536 = 0.25 into two
        // neighbouring elements; 0x0002FFFF puts integers 2 and -1.
        rsp.insertMatrix(c.offset, fraction ? 0x80004000u : 0x0002FFFFu);
        const float4x4* matrices[3] = {&rsp.modelMatrixStack.top().matrix, &rsp.projectionMatrixStack.top().viewProj,
                                       &rsp.modelViewProjMatrix};
        for (int t = 0; t < 3; t++) {
            float4x4 expected;
            if (t == c.target) {
                expected[c.row][c.column] = c.first;
                expected[c.row][c.column + 1] = c.second;
            }
            EXPECT_EQ(*matrices[t], expected) << c.name << " matrix " << t;
        }
        // Only writes into the combined matrix set modelViewProjInserted, only view-projection
        // writes set projectionMatrixChanged, and model-view writes set neither.
        EXPECT_EQ(rsp.modelViewProjInserted, c.target == 2) << c.name;
        EXPECT_EQ(rsp.projectionMatrixChanged, c.target == 1) << c.name;
    }
}

TEST_F(RSPMatrices, SegmentsAndExtendedAddresses) {
    // Segment 6 based at 0x100000 maps 0x06000014 to 0x100014. The masked form rounds down to 8
    // bytes (0x100010), and the PD form rounds down to 4 bytes (0x100016 becomes 0x100014).
    rsp.setSegment(6, 0x100000);
    EXPECT_EQ(rsp.fromSegmented(0x06000014), 0x100014u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x06000014), 0x100010u);
    EXPECT_EQ(rsp.fromSegmentedMaskedPD(0x06000016), 0x100014u);
    // With extended RDRAM on, addresses with bit 31 set pass through fromSegmented unchanged, and
    // the masked form only drops bit 31.
    EXPECT_EQ(rsp.fromSegmented(0x86000014), 0x100014u) << "without extended RDRAM every address is segmented";
    state.setExtendedRDRAM(true);
    EXPECT_EQ(rsp.fromSegmented(0x86000014), 0x86000014u);
    EXPECT_EQ(rsp.fromSegmentedMasked(0x86000014), 0x06000014u);
    EXPECT_EQ(rsp.fromSegmented(0x06000014), 0x100014u);

    testing::internal::CaptureStderr();
    // Both out-of-range segments produce a single message, and neither write reaches the segment
    // table.
    rsp.setSegment(16, 0x1234);
    rsp.setSegment(400, 0x1234);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list sets a segment above 15; such commands are ignored.\n");
    EXPECT_EQ(rsp.segments[0], 0u);

    // An extended address past the committed RDRAM is not read.
    putFixedMatrix(MatrixAddress, translation(1, 2, 3));
    testing::internal::CaptureStderr();
    // The first read starts at the end of RDRAM and is refused; the second lies inside, so it
    // loads, and its physical address is recorded with bit 31 dropped.
    rsp.matrix(0x80000000 + RDRAMBytes, MtxLoad);
    rsp.matrix(0x80000000 + MatrixAddress, MtxLoad);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list reads data outside RDRAM; such commands are ignored.\n");
    EXPECT_EQ(rsp.modelMatrixStack.top().matrix, translation(1, 2, 3));
    EXPECT_EQ(rsp.modelMatrixStack.top().physicalAddress, MatrixAddress);
}

// A transform is recorded only when the matrices changed since the last vertex load, and
// worldTransformVertexStarts keeps the first vertex each transform covers.
TEST_F(RSPMatrices, WorldTransformsAreRecordedOncePerChange) {
    setImages();
    setUpGeometry();
    putVertex(0x3000, {1, 2, 3});
    rsp.setVertex(0x3000, 1, 0);
    rsp.setVertex(0x3000, 1, 1);
    EXPECT_EQ(data().worldTransforms.size(), 1u);
    EXPECT_EQ(data().viewProjTransforms.size(), 1u);
    EXPECT_EQ(data().worldTransformVertexStarts, std::vector<uint32_t>{0});
    load(translation(1, 0, 0), MtxLoad | MtxPush);
    // After the pop, the identity comes back as a new record 2 instead of reusing record 0, which
    // is why worldIndices ends 1, 2.
    rsp.setVertex(0x3000, 1, 2);
    rsp.popMatrix(1);
    rsp.setVertex(0x3000, 1, 3);
    EXPECT_EQ(data().worldTransforms.size(), 3u);
    EXPECT_EQ(data().worldTransforms[1], translation(1, 0, 0));
    EXPECT_EQ(data().worldIndices, (std::vector<uint16_t>{0, 0, 1, 2}));
    EXPECT_EQ(data().worldTransformVertexStarts, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(data().worldTransformPhysicalAddresses[1], MatrixAddress);
    EXPECT_EQ(data().transformGroupsByAddress.count(MatrixAddress), 1u);
    EXPECT_EQ(pair().projectionCount, 1u);

    // A new pair under unchanged matrices starts a projection with the old
    // transforms.
    rsp.drawIndexedTri(0, 1, 2);
    // Switching the colour image after a drawn triangle opens a second pair. Its projection refers
    // back to transforms index 0 and adds no view-projection record.
    rdp.setColorImage(0, 2, 320, 0x90000);
    rsp.drawIndexedTri(0, 1, 3);
    EXPECT_EQ(work().pairCount, 2u);
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(pair().projections[0].transformsIndex, 0u);
    EXPECT_EQ(data().viewProjTransforms.size(), 1u);
}

TEST_F(RSPMatrices, DirectMatricesAreSplitBackIntoAWorldPart) {
    setImages();
    setUpGeometry();
    const float4x4 mvp = translation(4, 5, 6);
    putFixedMatrix(0x2100, mvp);
    // A forced matrix counts as inserted but not changed, so the next vertex load keeps it instead
    // of recomputing it from the stacks.
    rsp.forceMatrix(0x2100);
    EXPECT_TRUE(rsp.modelViewProjInserted);
    EXPECT_FALSE(rsp.modelViewProjChanged);
    putVertex(0x3000, {1, 1, 1});
    rsp.setVertex(0x3000, 1, 0);
    // The projection is the identity, so the world part is the matrix itself.
    ASSERT_EQ(data().worldTransforms.size(), 1u);
    EXPECT_EQ(data().worldTransforms.back(), mvp);
    // With an identity projection, vertex (1,1,1) under translation(4,5,6) lands at (5,6,7,1).
    EXPECT_EQ(data().posTransformed[0], float4(5, 6, 7, 1));
    // Recomputing from the stacks replaces the forced matrix with their identity product.
    rsp.computeModelViewProj();
    EXPECT_EQ(rsp.modelViewProjMatrix, float4x4::identity());
}

TEST_F(RSPMatrices, ExtendedFloatMatricesKeepWorldTimesViewProjection) {
    setImages();
    setUpGeometry();
    const float4x4 view = translation(10, 20, 30);
    putFloatMatrix(0x2200, view);
    // The float view is stored with its inverse, and lights and the look-at vector are flagged
    // because they depend on the view.
    rsp.setViewMatrixFloat(0x2200);
    EXPECT_EQ(rsp.extViewProjMatrix, view);
    EXPECT_EQ(rsp.extInvViewMatrix, translation(-10, -20, -30));
    EXPECT_TRUE(rsp.lightsChanged);
    EXPECT_TRUE(rsp.lookAtChanged);
    load(translation(1, 2, 3), MtxLoad);
    putVertex(0x3000, {});
    rsp.setVertex(0x3000, 1, 0);
    const float4x4 product = mul(data().worldTransforms.back(), data().viewProjTransforms.back());
    // The recorded world part is model times view, translation(11,22,33), and the view-projection
    // record undoes the view, so their product is the loaded model matrix.
    EXPECT_EQ(data().worldTransforms.back(), translation(11, 22, 33));
    EXPECT_EQ(product, translation(1, 2, 3));
}

TEST_F(RSPMatrices, TransformGroupsPushReplaceAndEditByAddress) {
    setImages();
    setUpGeometry();
    for (int i = 0; i < 300; i++) {
        // The group stack caps at 256 entries, so pushes past that replace the top, which ends
        // holding id 299.
        rsp.matrixId(uint32_t(i), true, false, true, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, false, false);
    }
    EXPECT_EQ(rsp.modelTransformGroupStack.size, 256);
    EXPECT_EQ(rsp.modelTransformGroupStack.top().matrixId, 299u);
    EXPECT_TRUE(rsp.modelTransformGroupChanged);
    load(translation(1, 1, 1), MtxLoad, 0x2400);
    putVertex(0x3000, {});
    rsp.setVertex(0x3000, 1, 0);
    ASSERT_EQ(data().transformGroups.size(), 1u);
    EXPECT_EQ(data().worldTransformGroups, std::vector<uint32_t>{0});
    EXPECT_FALSE(rsp.modelTransformGroupChanged);

    // Editing by address changes every field but the id of editable groups.
    rsp.matrixId(0x9999, false, false, false, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 1, true, true);
    // An edit names a group by the physical address of its matrix; 0x9999 matches no group, so
    // nothing changes.
    EXPECT_EQ(data().transformGroups[0].positionInterpolation, 1) << "no group under that address";
    rsp.matrixId(0x2400, false, false, false, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, true, true);
    const TransformGroup& edited = data().transformGroups[0];
    EXPECT_EQ(edited.matrixId, 299u);
    EXPECT_EQ(edited.decompose, 0);
    EXPECT_EQ(edited.positionInterpolation, 2);
    // This edit cleared the editable field along with the others, so the next edit at 0x2400 is
    // ignored.
    EXPECT_EQ(edited.editable, 0);
    rsp.matrixId(0x2400, false, false, true, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, true, true);
    EXPECT_EQ(data().transformGroups[0].positionInterpolation, 2) << "no longer editable";

    rsp.popMatrixId(10, false);
    EXPECT_EQ(rsp.modelTransformGroupStack.size, 246);
    // A pop of 255 from the projection group stack stays at one entry and raises no change flag.
    rsp.popMatrixId(255, true);
    EXPECT_EQ(rsp.projTransformGroupStack.size, 1);
    EXPECT_FALSE(rsp.projTransformGroupChanged);
}

TEST_F(RSPMatrices, AHandedOverWorkloadIsNeverReferencedAgain) {
    setImages();
    setUpGeometry(test::CullBack);
    putVertex(0x3000, {0, 0, 0});
    putVertex(0x3010, {1, 0, 0});
    putVertex(0x3020, {0, 1, 0});
    rsp.setVertex(0x3000, 3, 0);
    rsp.drawIndexedTri(0, 1, 2);
    // flush closes the open call so that its vertices are counted in this workload before the
    // hand-over.
    state.flush();
    ASSERT_EQ(data().vertexCount(), 3u);

    // The full sync hands the workload over and begins the next one.
    rsp.detachFromWorkload();
    // After the hand-over, no projection is current, and vertex slots filled in the old workload
    // are refused until vertices are loaded again.
    queue.advanceToNextWorkload();
    work().begin(1);
    EXPECT_EQ(rsp.curProjectionIndex, -1);
    testing::internal::CaptureStderr();
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A display list draws with a vertex slot that holds no vertex of the current frame; such triangles "
              "are ignored.\n");
    EXPECT_TRUE(data().faceIndices.empty());
    EXPECT_EQ(state.drawCall.triangleCount, 0u);

    // Reloading the vertices records fresh world, view-projection and viewport entries in the new
    // workload and opens projection 0.
    rsp.setVertex(0x3000, 3, 0);
    EXPECT_EQ(data().worldTransforms.size(), 1u);
    EXPECT_EQ(data().viewProjTransforms.size(), 1u);
    EXPECT_EQ(data().rspViewportVector.size(), 1u);
    EXPECT_EQ(rsp.curProjectionIndex, 0);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{0, 1, 2}));
}
