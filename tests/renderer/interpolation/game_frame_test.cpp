// Game frames: scenes from the recorded projections, framebuffer-pair and
// scene compatibility, workloads paired by position, transforms by id, scenes
// by camera, and the velocity uploads.

#include <gtest/gtest.h>

#include <cstring>

#include <xxhash.h>

#include "interpolation_workloads.h"

namespace Vesk::test {
namespace {

using hlsl::float3;
using hlsl::float4x4;

// The fixture holds an InterpolationQueue whose workloads the tests fill through helpers, two
// GameFrames used as previous and current frames, and a KeepingUploader that stores what is
// submitted. set builds a frame from queue slots, match pairs it with the other frame, and
// setAndMatch does both for one slot. Tests set and match frame 0 before frame 1, so frame 1's
// maps describe how its slots pair with frame 0's. Workload maps are indexed by slot, and each
// map's transform and view-projection entries by their index in that workload.
const std::vector<float3> Triangle = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

class GameFrames : public ::testing::Test {
protected:
    // A workload is paired by id only once its own id map was built, when it
    // was matched as the current one: frame 1 starts as a frame of slot 3, so
    // that matching frame 0 builds slot 0's map.
    void SetUp() override {
        const uint32_t slot = 3;
        frames[1].set(queue, &slot, 1);
    }

    InterpolationQueue queue;
    GameFrame frames[2];
    KeepingUploader uploader;
};

TEST_F(GameFrames, AFrameWithoutWorkloadsHasNoScenesAndFourInvalidMaps) {
    // Enabled on slot 0, but a frame built from no slots does not see it until slot 0 is set.
    queue.workloads[0].debuggerCamera.enabled = true;
    frames[0].set(queue, nullptr, 0);
    EXPECT_TRUE(frames[0].perspectiveScenes.empty());
    EXPECT_TRUE(frames[0].orthographicScenes.empty());
    ASSERT_EQ(frames[0].frameMap.workloadMaps.size(), 4u);
    for (const auto& map : frames[0].frameMap.workloadMaps) EXPECT_FALSE(map.valid);
    EXPECT_FALSE(frames[0].isDebuggerCameraEnabled(queue));
    const uint32_t slot = 0;
    frames[0].set(queue, &slot, 1);
    EXPECT_TRUE(frames[0].isDebuggerCameraEnabled(queue));
}

TEST_F(GameFrames, ProjectionsShareASceneWhileTheirCamerasDifferByAtMostOneMillionth) {
    struct Case {
        float viewChange;
        float projChange;
        size_t scenes;
    };
    // Each case moves one matrix element; 1e-6 still shares a scene, while 2e-6 splits the two
    // perspective projections.
    const Case cases[] = {{0.0f, 0.0f, 1}, {1e-6f, 0.0f, 1}, {0.0f, 1e-6f, 1}, {2e-6f, 0.0f, 2}, {0.0f, 2e-6f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewChange + c.projChange);
        InterpolationWorkload& w = queue.workloads[0];
        w.clear();
        const uint32_t a = w.addViewProjection(float4x4::identity(), float4x4::identity());
        float4x4 view = float4x4::identity();
        float4x4 proj = float4x4::identity();
        view[3][0] = c.viewChange;
        proj[2][1] = c.projChange;
        const uint32_t b = w.addViewProjection(view, proj);
        // Only the perspective and orthographic projections form scenes; rectangles and triangles
        // are ignored.
        w.addProjection(Projection::Type::Perspective, a);
        w.addProjection(Projection::Type::Rectangle, 0);
        w.addProjection(Projection::Type::Perspective, b);
        w.addProjection(Projection::Type::Orthographic, a);
        w.addProjection(Projection::Type::Triangle, 0);
        const uint32_t slot = 0;
        frames[0].set(queue, &slot, 1);
        EXPECT_EQ(frames[0].perspectiveScenes.size(), c.scenes);
        ASSERT_EQ(frames[0].orthographicScenes.size(), 1u);
        // The index counts every recorded projection, so the orthographic one is 3.
        EXPECT_EQ(frames[0].orthographicScenes[0].projections[0].projectionIndex, 3u);
    }
}

TEST_F(GameFrames, PairsAreCompatibleByColorImageAndByDepthWhenBothUseIt) {
    struct Case {
        const char* what;
        bool depthA, depthB;
        uint32_t depthAddressB;
        uint16_t widthB;
        bool compatible;
    };
    const Case cases[] = {
        {"both use depth at different addresses", true, true, 0x300000, 320, false},
        {"both use depth at one address", true, true, 0x200000, 320, true},
        {"one uses no depth", true, false, 0x300000, 320, true},
        {"widths differ", false, false, 0x200000, 640, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterpolationWorkload& w = queue.workloads[0];
        w.clear();
        w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        w.addFramebufferPair(0x100000, 0, 2, c.widthB, c.depthAddressB);
        w.pairs[0].depthWrite = c.depthA;
        w.pairs[1].depthRead = c.depthB;
        // Arguments are (workload, pair) positions. Depth addresses are compared only when pair A
        // writes depth and pair B reads it, while differing color widths are always incompatible.
        EXPECT_EQ(GameFrame::areFramebufferPairsCompatible(queue, {0, 0}, {0, 1}), c.compatible);
        // A pair is compatible with itself.
        EXPECT_TRUE(GameFrame::areFramebufferPairsCompatible(queue, {0, 1}, {0, 1}));
    }
}

TEST_F(GameFrames, ScenesOfOnePerspectiveGetTheWorkloadsPointLightsOnce) {
    InterpolationWorkload& w = queue.workloads[0];
    const uint32_t v = w.addViewProjection(float4x4::identity(), float4x4::identity());
    w.addProjection(Projection::Type::Perspective, v);
    w.addProjection(Projection::Type::Orthographic, v);
    interop::PointLight light{};
    light.position = {1.0f, 2.0f, 3.0f};
    w.data.pointLights.assign(2, light);
    const uint32_t slot = 0;
    // Set twice from one recording, as a workload repeated while paused is.
    frames[0].set(queue, &slot, 1);
    frames[1].set(queue, &slot, 1);
    EXPECT_EQ(w.pairs[0].projections[0].pointLightCount, 2u);
    // The perspective projection counts both lights once, not four times after two sets, and the
    // orthographic one gets none.
    EXPECT_EQ(w.pairs[0].projections[1].pointLightCount, 0u);
}

TEST_F(GameFrames, TheCallHashCoversModesTrianglesAndTransforms) {
    GameCall call;
    call.callDesc.combine = {0x11111111, 0x22222222};
    call.callDesc.otherMode = {0x33333333, 0x44444444};
    call.callDesc.geometryMode = 0x55555555;
    call.callDesc.triangleCount = 0x66666666;
    // The key is combine, otherMode, geometryMode and triangleCount in that order, followed by the
    // extra argument, 28 bytes hashed with XXH3_64bits.
    uint32_t words[7] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777};
    uint8_t key[28];
    std::memcpy(key, words, sizeof(key));
    EXPECT_EQ(GameFrame::hashFromCall(call, 0x77777777), XXH3_64bits(key, sizeof(key)));
}

TEST_F(GameFrames, OnlyPositionsBothFramesHaveArePaired) {
    for (uint32_t slot : {0u, 1u, 2u}) {
        InterpolationWorkload& w = queue.workloads[slot];
        w.addWorldTransform(translation(float(slot), 0, 0), 0, Triangle);
    }
    // frames[1] is reset so that frame 0 is matched against a frame with no slots.
    frames[1] = GameFrame();
    const uint32_t previous[] = {0};
    const uint32_t current[] = {1, 2};
    frames[0].set(queue, previous, 1);
    frames[0].match(nullptr, queue, frames[1], &uploader);
    // Position 0 of the current frame (slot 1) pairs with position 0 of the previous frame (slot
    // 0); slot 2 at position 1 has no counterpart.
    frames[1].set(queue, current, 2);
    frames[1].match(nullptr, queue, frames[0], &uploader);
    const auto& maps = frames[1].frameMap.workloadMaps;
    EXPECT_TRUE(maps[1].valid);
    EXPECT_EQ(maps[1].prevWorkloadIndex, 0u);
    EXPECT_EQ(maps[1].transforms.size(), 2u);
    EXPECT_FALSE(maps[2].valid);
    EXPECT_TRUE(frames[1].matched);
    // The first frame had nothing to be paired with.
    EXPECT_FALSE(frames[0].frameMap.workloadMaps[0].valid);
}

// Transforms 1 to 4 carry ids 7, 9, 7, 0; the next frame records them as
// 9, 7, 7, 0.
TEST_F(GameFrames, TransformsWithEqualIdsArePairedFirstWithFirst) {
    const uint32_t ids[2][4] = {{7, 9, 7, 0}, {9, 7, 7, 0}};
    for (uint32_t slot = 0; slot < 2; slot++) {
        InterpolationWorkload& w = queue.workloads[slot];
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t group = w.addGroup(groupWithId(ids[slot][k], 0));
            w.addWorldTransform(translation(float(k), 0, 0), group, Triangle);
        }
    }
    setAndMatch(queue, frames[0], 0, frames[1], uploader);
    setAndMatch(queue, frames[1], 1, frames[0], uploader);
    const auto& transforms = frames[1].frameMap.workloadMaps[1].transforms;
    struct Pairing {
        uint32_t t;
        bool matched;
        uint32_t prev;
    };
    // Id 9 pairs with the one previous 9 (transform 2); the two 7s pair in order, 2 with 1 and 3
    // with 3; id 0 has no id and is not paired here.
    const Pairing expected[] = {{1, true, 2}, {2, true, 1}, {3, true, 3}, {4, false, 0}};
    for (const Pairing& p : expected) {
        EXPECT_EQ(transforms[p.t].matched, p.matched) << p.t;
        EXPECT_EQ(transforms[p.t].prevIndex, p.prev) << p.t;
    }
    // Transform 0 has the automatic id: left to matching by order.
    EXPECT_FALSE(transforms[0].matched);
    // The id-0 transform goes to the list matched by order; the other three are entered in the id
    // map.
    EXPECT_EQ(queue.workloads[1].transformsWithoutId, std::vector<uint32_t>{4});
    EXPECT_EQ(queue.workloads[1].transformIdMap.size(), 3u);
}

TEST_F(GameFrames, NothingIsUploadedWhenNoVelocityChanged) {
    for (uint32_t slot = 0; slot < 2; slot++) {
        InterpolationWorkload& w = queue.workloads[slot];
        // Vertex interpolation is off in the default group.
        w.addWorldTransform(translation(float(slot), 0, 0), w.addGroup(groupWithId(5, 0)), Triangle);
    }
    setAndMatch(queue, frames[0], 0, frames[1], uploader);
    const GameFrame::MatchResult result = setAndMatch(queue, frames[1], 1, frames[0], uploader);
    EXPECT_TRUE(frames[1].frameMap.workloadMaps[1].transforms[1].matched);
    // The transforms matched, but with vertex interpolation off no velocity changed, so nothing
    // was submitted.
    EXPECT_FALSE(result.velocitiesUploaded);
    EXPECT_TRUE(uploader.submissions.empty());
}

TEST_F(GameFrames, ChangedVelocitiesAreUploadedWhole) {
    for (uint32_t slot = 0; slot < 2; slot++) {
        InterpolationWorkload& w = queue.workloads[slot];
        TransformGroup group = groupWithId(5, 0);
        // Vertex interpolation is on, and vertex 1's y moves from 0 in frame 0 to 1 in frame 1.
        group.vertexInterpolation = 1;
        std::vector<float3> moved = Triangle;
        moved[1].y = float(slot);
        w.addWorldTransform(float4x4::identity(), w.addGroup(group), moved);
    }
    setAndMatch(queue, frames[0], 0, frames[1], uploader);
    const GameFrame::MatchResult result = setAndMatch(queue, frames[1], 1, frames[0], uploader);
    EXPECT_TRUE(result.velocitiesUploaded);
    ASSERT_EQ(uploader.submissions.size(), 1u);
    ASSERT_EQ(uploader.submissions[0].size(), 1u);
    const BufferUploader::Upload& upload = uploader.submissions[0][0];
    EXPECT_EQ(upload.bufferPair, &queue.workloads[1].drawBuffers.pairs[DrawBuffers::Vel]);
    EXPECT_EQ(upload.formats, std::vector<sorvo::RenderFormat>{sorvo::RenderFormat::R32_FLOAT});
    EXPECT_EQ(upload.stride, 4u);
    EXPECT_EQ(upload.bufferFlags, uint32_t(sorvo::RenderBufferFlag::FORMATTED));
    const std::vector<float> velocities = uploadedElements<float>(upload);
    // Three vertices of three floats: only vertex 1's y, element 4, holds the change 1 - 0 = 1.
    EXPECT_EQ(velocities, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

// Two scenes per frame whose cameras are equally far from both previous
// ones: the current scenes take the previous ones in creation order.
TEST_F(GameFrames, ScenesWithEqualScoresArePairedInCreationOrder) {
    for (uint32_t slot = 0; slot < 2; slot++) {
        InterpolationWorkload& w = queue.workloads[slot];
        const float side = slot == 0 ? 1.0f : 2.0f;
        for (const float x : {side, -side}) {
            // Frame 0 places cameras at x = 1 and -1, frame 1 at x = 2 and -2.
            const uint32_t v = w.addViewProjection(translation(x, 0, 0), float4x4::identity(), w.addGroup(groupWithId(3)));
            w.addProjection(Projection::Type::Perspective, v);
        }
    }
    setAndMatch(queue, frames[0], 0, frames[1], uploader);
    setAndMatch(queue, frames[1], 1, frames[0], uploader);
    const auto& viewProjections = frames[1].frameMap.workloadMaps[1].viewProjections;
    // |2 - 1| = |-2 - -1| = 1 < 3: each scene with the previous one on its
    // side, the first first.
    EXPECT_TRUE(viewProjections[1].matched);
    EXPECT_EQ(viewProjections[1].prevIndex, 1u);
    EXPECT_TRUE(viewProjections[2].matched);
    EXPECT_EQ(viewProjections[2].prevIndex, 2u);

    // Both current cameras as far from both previous ones: creation order
    // pairs first with first.
    const hlsl::float3 cameras[2][2] = {{{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}};
    for (uint32_t slot = 0; slot < 2; slot++) {
        InterpolationWorkload& w = queue.workloads[slot];
        // The same two slots are recorded again, this time with cameras on different axes.
        w.clear();
        for (const hlsl::float3& at : cameras[slot]) {
            const uint32_t v =
                w.addViewProjection(translation(at.x, at.y, at.z), float4x4::identity(), w.addGroup(groupWithId(3)));
            w.addProjection(Projection::Type::Perspective, v);
        }
    }
    setAndMatch(queue, frames[0], 0, frames[1], uploader);
    setAndMatch(queue, frames[1], 1, frames[0], uploader);
    EXPECT_EQ(frames[1].frameMap.workloadMaps[1].viewProjections[1].prevIndex, 1u);
    EXPECT_EQ(frames[1].frameMap.workloadMaps[1].viewProjections[2].prevIndex, 2u);
}

} // namespace
} // namespace Vesk::test
