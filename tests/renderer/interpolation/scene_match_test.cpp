// The contents of paired scenes: cameras, transforms of calls recognised by
// their hash, tiles, look-ats, and the velocities written for the vertices.

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "interpolation_workloads.h"

namespace Vesk::test {
namespace {

using hlsl::float2;
using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;

// One triangle's positions; addCall draws a transform's first three vertices, which these fill
// exactly.
const std::vector<float3> Triangle = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
// Geometry mode bits for the look-at test, where a look-at pairs only when both are set in both
// frames.
constexpr uint32_t Lit = 0x20000;
constexpr uint32_t TexGen = 0x40000;

// Plays a sequence of frames: a ring of four workload slots feeds two alternating GameFrames, and
// each new frame is matched against the one before.
class SceneMatching : public ::testing::Test {
protected:
    using Fill = std::function<void(InterpolationWorkload&, uint32_t frame)>;

    // An empty frame first: the first recorded frame is matched against it,
    // which builds its transform id map.
    void SetUp() override {
        next([](InterpolationWorkload&, uint32_t) {});
    }

    // Records game frame n into slot n % 4 (with one camera and a perspective
    // projection), sets it and matches it against frame n - 1.
    GameFrame::MatchResult next(const Fill& fill) {
        // Frame n goes into slot n % 4 and frames[n % 2], while frames[(n + 1) % 2] still holds
        // frame n - 1. Example: count 3 uses slot 3 and frames[1], matched against frames[0].
        const uint32_t slot = count % 4;
        InterpolationWorkload& w = queue.workloads[slot];
        w.clear();
        // A wrap point of 2 lets the velocity tests check that an S change of 1.6 is taken the
        // short way, as -0.4.
        w.texcoordWrapPoint = {2.0f, 2.0f};
        // This view-projection gets index 1, because index 0 is the default from clear.
        w.addProjection(Projection::Type::Perspective, w.addViewProjection(float4x4::identity(), float4x4::identity()));
        fill(w, count);
        GameFrame& frame = frames[count % 2];
        const GameFrame& previous = frames[(count + 1) % 2];
        // Incremented before matching, so map() and workload() use count - 1 to reach the frame
        // just set.
        count++;
        return setAndMatch(queue, frame, slot, previous, uploader);
    }
    // The map of the last matched frame for the slot it was recorded in.
    const GameFrameMap::WorkloadMap& map() const { return frames[(count - 1) % 2].frameMap.workloadMaps[(count - 1) % 4]; }
    InterpolationWorkload& workload() { return queue.workloads[(count - 1) % 4]; }

    InterpolationQueue queue;
    // Two frames are enough: only the current frame and the one it is matched against are needed.
    GameFrame frames[2];
    KeepingUploader uploader;
    uint32_t count = 0;
};

TEST_F(SceneMatching, CallsPairTheirTransformsByOrderUnlessTheGroupHasNoId) {
    struct Case {
        TransformGroup group;
        bool matched;
    };
    // The default group, a group with an id, and a group with id 0 and ordering 0, which must not
    // pair by order.
    const Case cases[] = {{TransformGroup{}, true}, {groupWithId(7, 1), true}, {groupWithId(0, 0), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.matrixId);
        // Two frames per case, so the second frame is matched against the first of the same case.
        for (int n = 0; n < 2; n++) {
            next([&](InterpolationWorkload& w, uint32_t frame) {
                // Groups and transforms start at index 1 after clear, so t is 1 in both frames.
                const uint32_t t = w.addWorldTransform(translation(float(frame), 0, 0), w.addGroup(c.group), Triangle);
                w.addCall(uint16_t(t), uint16_t(t));
            });
        }
        // Index 1 is the test's transform, since index 0 is the default.
        EXPECT_EQ(map().transforms[1].matched, c.matched);
        EXPECT_EQ(map().prevTransformsUsed[1], c.matched);
    }
}

TEST_F(SceneMatching, AMirroredTransformIsNeverPairedByOrder) {
    float4x4 mirrored = float4x4::identity();
    mirrored[0][0] = -1.0f;
    for (const float4x4& world : {float4x4::identity(), mirrored}) {
        // addCall(t, 1) with t == 1 covers transform 1 only.
        next([&](InterpolationWorkload& w, uint32_t) { w.addCall(uint16_t(w.addWorldTransform(world, 0, Triangle)), 1); });
    }
    EXPECT_FALSE(map().transforms[1].matched);
    const TransformMatch match =
        computeTransformMatch(mirrored, float4x4::identity(), float4x4::identity(), float4x4::identity(), nullptr);
    EXPECT_FALSE(match.valid);
    EXPECT_EQ(match.positionDistance, FLT_MAX);
}

TEST_F(SceneMatching, TransformMatchScores) {
    RigidBody body;
    body.linearVelocity = float4(1.0f, 0.0f, 0.0f, 0.0f);
    float4x4 turned = translation(3.0f, 0.0f, 0.0f);
    turned[0] = float4(0.0f, 1.0f, 0.0f, 0.0f);
    turned[1] = float4(-1.0f, 0.0f, 0.0f, 0.0f);
    float4x4 halve = float4x4::identity();
    halve[3][3] = 2.0f;
    // The turned matrix and halve are the current world and view-projection; translation(1) and
    // the identity are the previous ones.
    const TransformMatch match = computeTransformMatch(turned, halve, translation(1.0f, 0.0f, 0.0f),
                                                       float4x4::identity(), &body);
    ASSERT_TRUE(match.valid);
    // Predicted at 1 + 1: one unit short.
    EXPECT_FLOAT_EQ(match.positionDistance, 1.0f);
    // Two rows turned a right angle, the third kept.
    EXPECT_FLOAT_EQ(match.rotationDifference, 2.0f);
    // On screen (3, 0, 0) / 2 against (1, 0, 0).
    EXPECT_FLOAT_EQ(match.screenDistance, 0.5f);
}

// Transforms 1 and 2 are drawn by two calls of one hash, the first call using
// transform 2: with equal scores the pairs are taken in index order.
TEST_F(SceneMatching, EqualScoresKeepTheOrderOfTheCheckSet) {
    for (int n = 0; n < 2; n++) {
        next([&](InterpolationWorkload& w, uint32_t) {
            w.addWorldTransform(float4x4::identity(), 0, Triangle);
            w.addWorldTransform(float4x4::identity(), 0, Triangle);
            // The call for transform 2 comes first, so call order and index order disagree.
            w.addCall(2, 2);
            w.addCall(1, 1);
        });
    }
    // Each transform pairs with its own previous index, so ties follow index order, not call
    // order.
    EXPECT_EQ(map().transforms[1].prevIndex, 1u);
    EXPECT_EQ(map().transforms[2].prevIndex, 2u);
    EXPECT_TRUE(map().transforms[2].matched);
}

TEST_F(SceneMatching, CamerasFollowTheirGroups) {
    struct Case {
        const char* what;
        TransformGroup current;
        TransformGroup previous;
        bool matched;
    };
    // Same id as the previous frame's group, with position interpolation on and rotation off.
    TransformGroup positionOnly = groupWithId(4);
    positionOnly.positionInterpolation = 1;
    positionOnly.rotationInterpolation = 0;
    const Case cases[] = {{"automatic", TransformGroup{}, groupWithId(9), true},
                          {"no id", groupWithId(0), groupWithId(0), false},
                          {"ids differ", groupWithId(4), groupWithId(5), false},
                          {"same id", positionOnly, groupWithId(4), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 2; n++) {
            next([&](InterpolationWorkload& w, uint32_t) {
                const uint32_t group = w.addGroup(n == 0 ? c.previous : c.current);
                // A second projection of the same camera shares the scene.
                const uint32_t v = w.addViewProjection(translation(float(n), 0, 0), float4x4::identity(), group);
                // The fixture's projection is pointed at this camera, so view-projection 1 goes
                // unused.
                w.pairs[0].projections[0].transformsIndex = v;
                // The second projection uses v + 1, the camera added on the next line.
                w.addProjection(Projection::Type::Perspective, v + 1);
                w.addViewProjection(translation(float(n), 0, 0), float4x4::identity(), group);
            });
        }
        const auto& entries = map().viewProjections;
        EXPECT_EQ(entries[2].matched, c.matched);
        EXPECT_EQ(entries[3].matched, c.matched);
        if (!c.matched) continue;
        EXPECT_EQ(entries[2].prevIndex, 2u);
        const RigidBody& body = entries[2].rigidBody;
        EXPECT_TRUE(body.linearEnabled);
        // Of the matched cases, only the automatic one has a default current group, and it alone
        // expects angular interpolation; the same-id case has rotation turned off.
        EXPECT_EQ(body.angularEnabled, c.current.matrixId == 0xFFFFFFFF);
        // The automatic camera interpolates through the components.
        EXPECT_EQ(body.decompositionEnabled, c.current.matrixId != 0xFFFFFFFF);
    }
}

// A 124-wide span starting at s in S and at 0 in T, with the same mask and clamp on both axes.
interop::RDPTile scrollingTile(float s, int32_t mask, int32_t clamp) {
    interop::RDPTile tile{};
    tile.masks = mask;
    tile.maskt = mask;
    tile.cms = clamp;
    tile.cmt = clamp;
    tile.uls = s;
    tile.ult = 0.0f;
    tile.lrs = s + 124.0f;
    tile.lrt = 124.0f;
    return tile;
}

TEST_F(SceneMatching, TileDeltasSurviveWrapsAndIgnoreJumps) {
    struct Case {
        const char* what;
        int32_t mask;
        int32_t clamp;
        std::vector<float> positions;
        float delta;
    };
    // Only the step between the last two positions is checked. A jump from 4 to 100 keeps the
    // delta 4 of the step before. Without a mask the delta stays 0.
    const Case cases[] = {
        // Raw difference -124 at the last step: the wrapped position is the
        // previous one plus 4.
        {"scroll through a wrap", 32, 0, {116, 120, 124, 0}, 4},
        {"scroll faster", 32, 0, {0, 4, 10}, 6},
        {"a jump beyond twice the mask", 32, 2, {0, 4, 100}, 4},
        {"no mask", 0, 0, {0, 4, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFrame::MatchResult result;
        for (const float s : c.positions) {
            result = next([&](InterpolationWorkload& w, uint32_t) {
                const uint32_t tile = w.addTile(scrollingTile(s, c.mask, c.clamp));
                w.addCall(uint16_t(w.addWorldTransform(float4x4::identity(), 0, Triangle)), 1, 0, tile, 1);
            });
        }
        // Tiles have no default entry, so the single tile is index 0.
        const GameFrameMap::TileMap& tile = map().tiles[0];
        EXPECT_TRUE(tile.matched);
        EXPECT_TRUE(result.tilesModified);
        // Entries 0 and 2 follow uls and lrs, which move together; entry 1 follows ult, which
        // stays at 0.
        EXPECT_EQ(tile.delta[0], c.delta);
        EXPECT_EQ(tile.delta[1], 0.0f);
        EXPECT_EQ(tile.delta[2], c.delta);
    }
    // Unchanged coordinates: matched, but nothing moved.
    for (int n = 0; n < 2; n++) {
        next([&](InterpolationWorkload& w, uint32_t) {
            const uint32_t tile = w.addTile(scrollingTile(8, 32, 0));
            w.addCall(uint16_t(w.addWorldTransform(float4x4::identity(), 0, Triangle)), 1, 0, tile, 1);
        });
    }
    EXPECT_TRUE(map().tiles[0].matched);
    // A third frame identical to the one before reports no tile change.
    EXPECT_FALSE(next([&](InterpolationWorkload& w, uint32_t) {
                     const uint32_t tile = w.addTile(scrollingTile(8, 32, 0));
                     w.addCall(uint16_t(w.addWorldTransform(float4x4::identity(), 0, Triangle)), 1, 0, tile, 1);
                 }).tilesModified);
}

TEST_F(SceneMatching, TilesOfOtherTexturesOrLayoutsAreNotPaired) {
    struct Case {
        const char* what;
        uint64_t hash;
        int32_t stride;
        bool matched;
    };
    const Case cases[] = {{"same", 5, 8, true}, {"other texture", 6, 8, false}, {"other stride", 5, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 2; n++) {
            next([&](InterpolationWorkload& w, uint32_t) {
                interop::RDPTile layout = scrollingTile(float(n), 32, 0);
                layout.stride = n == 0 ? 8 : c.stride;
                // The first frame always uses hash 5 and stride 8; the second changes one of them
                // per case.
                const uint32_t tile = w.addTile(layout, n == 0 ? 5 : c.hash);
                w.addCall(uint16_t(w.addWorldTransform(float4x4::identity(), 0, Triangle)), 1, 0, tile, 1);
            });
        }
        EXPECT_EQ(map().tiles[0].matched, c.matched);
    }
}

TEST_F(SceneMatching, VelocitiesOfTransformVertices) {
    struct Case {
        const char* what;
        uint8_t vertex, texcoord;
        bool moved;
        size_t previousVertices;
        float3 velocity;
        float2 tcVelocity;
        bool uploaded;
    };
    const Case cases[] = {
        {"positions", 1, 0, true, 3, {0, 0.5f, 0}, {0, 0}, true},
        {"texture coordinates", 0, 1, true, 3, {0, 0, 0}, {1.6f - 2.0f, 1.0f}, true},
        {"texture coordinates of still vertices", 1, 2, false, 3, {0, 0, 0}, {-0.4f, 1.0f}, true},
        {"texture coordinates of moved vertices", 1, 2, true, 3, {0, 0.5f, 0}, {0, 0}, true},
        {"vertex count changed", 1, 1, true, 4, {0, 0, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFrame::MatchResult result;
        for (int n = 0; n < 2; n++) {
            result = next([&](InterpolationWorkload& w, uint32_t) {
                TransformGroup group = groupWithId(3, 0);
                group.vertexInterpolation = c.vertex;
                group.texcoordInterpolation = c.texcoord;
                std::vector<float3> positions = Triangle;
                // A first frame of four vertices against a second of three is a vertex count
                // change.
                if (n == 0) positions.resize(c.previousVertices, float3(0.0f));
                if (n == 1 && c.moved) positions[1].y += 0.5f;
                // S moves by 1.6 in a wrap of 2 (the short way is -0.4); T by
                // exactly half the wrap.
                std::vector<float2> texcoords(positions.size(), float2(0.0f));
                // Only vertex 1's texture coordinate changes, from 0 to (1.6, 1.0).
                if (n == 1) texcoords[1] = float2(1.6f, 1.0f);
                w.addWorldTransform(float4x4::identity(), w.addGroup(group), positions, texcoords);
            });
        }
        // Vertex 1 is the triangle's second vertex, since transform 1 starts at vertex 0.
        const DrawData& data = workload().data;
        EXPECT_TRUE(map().transforms[1].matched);
        // In the changed-count case no velocity is written and nothing is uploaded. With texture
        // interpolation set to 2, a moved vertex gets no texture velocity.
        EXPECT_EQ(data.vel[1], c.velocity);
        EXPECT_NEAR(data.tcVel[1].x, c.tcVelocity.x, 1e-6f);
        EXPECT_EQ(data.tcVel[1].y, c.tcVelocity.y);
        EXPECT_EQ(result.velocitiesUploaded, c.uploaded);
    }
}

TEST_F(SceneMatching, WithoutAWrapPointTextureCoordinatesMoveAsRecorded) {
    for (int n = 0; n < 2; n++) {
        next([&](InterpolationWorkload& w, uint32_t) {
            // Overrides the fixture's wrap point of 2 for this frame.
            w.texcoordWrapPoint = {0.0f, 0.0f};
            TransformGroup group = groupWithId(3, 0);
            group.texcoordInterpolation = 1;
            w.addWorldTransform(float4x4::identity(), w.addGroup(group), Triangle,
                                {float2(0.0f), float2(n == 0 ? 0.0f : 1.6f, 0.0f), float2(0.0f)});
        });
    }
    EXPECT_FLOAT_EQ(workload().data.tcVel[1].x, 1.6f);
}

TEST_F(SceneMatching, LookAtsArePairedOnlyForLitGeneratedTexturesInBothFrames) {
    struct Case {
        uint32_t previousMode, currentMode;
        bool matched;
    };
    const Case cases[] = {{Lit | TexGen, Lit | TexGen, true},
                          {Lit, Lit | TexGen, false},
                          {Lit | TexGen, TexGen, false},
                          {Lit | TexGen | 0x4, Lit | TexGen | 0x4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentMode);
        GameFrame::MatchResult result;
        for (int n = 0; n < 2; n++) {
            result = next([&](InterpolationWorkload& w, uint32_t) {
                // Look-at 0 stays fixed; look-at 1 changes between frames by (0, 1, 0) in x and
                // (0, 0, -1) in y.
                w.addLookAt({{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}});
                const uint32_t lookAt = w.addLookAt({{1.0f, float(n), 0.0f}, {0.0f, 1.0f, float(-n)}});
                const uint32_t t = w.addWorldTransform(float4x4::identity(), 0, Triangle);
                // Vertex 0, the transform's first, stores the look-at index shifted left by two
                // with the low bit set.
                w.data.lookAtIndices[0] = uint16_t(lookAt << 2 | 1);
                w.addCall(uint16_t(t), uint16_t(t), n == 0 ? c.previousMode : c.currentMode);
            });
        }
        // Index 1 is the look-at that changes between frames.
        const GameFrameMap::LookAtMap& lookAt = map().lookAts[1];
        EXPECT_EQ(lookAt.matched, c.matched);
        EXPECT_EQ(result.lookAtsModified, c.matched);
        if (c.matched) {
            EXPECT_EQ(lookAt.deltaX, float4(0.0f, 1.0f, 0.0f, 0.0f));
            EXPECT_EQ(lookAt.deltaY, float4(0.0f, 0.0f, -1.0f, 0.0f));
        }
    }
}

} // namespace
} // namespace Vesk::test
