// The processors of a displayed frame on the CPU (cameras, world transforms,
// tiles, look-ats) and what they upload; the order in which frame
// interpolation runs them; the GPU processors' recording.

#include <gtest/gtest.h>

#include <algorithm>

#include "interpolation_workloads.h"
#include "recording_device.h"
#include "vesk_interpolation/vesk_frame_interpolation.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {
namespace {

using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;

// Three vertices under one added transform. The workload already holds transform 0, so the added
// one is index 1 and uploads end at 2.
const std::vector<float3> Triangle = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

// A perspective projection: w = z.
float4x4 perspective() {
    float4x4 p = float4x4::identity();
    // In row-vector layout, column 3 carries z into w and row 3 subtracts 1 from z, so (x, y, z,
    // 1) becomes (x, y, z − 1, z).
    p[2][3] = 1.0f;
    p[3][3] = 0.0f;
    p[3][2] = -1.0f;
    return p;
}

template <typename Processor>
KeepingUploader& keep(Processor& processor) {
    // Replaces the processor's uploader, so every later submission from process() and upload()
    // lands in the returned one. The cast holds because the object was just made as a
    // KeepingUploader.
    processor.uploader = std::make_unique<KeepingUploader>();
    return static_cast<KeepingUploader&>(*processor.uploader);
}

// Slot 1 is the current game frame and slot 0 the previous one; the map of
// slot 1 is filled by the test.
class Processors : public ::testing::Test {
protected:
    void SetUp() override {
        // Every processor test starts from this state: the previous frame is matched, and the
        // slot-1 map is valid and points at slot 0. Tests that need otherwise change it
        // afterwards.
        current.set(queue, &curSlot, 1);
        previous.set(queue, &prevSlot, 1);
        previous.matched = true;
        map().valid = true;
        map().prevWorkloadIndex = prevSlot;
        // params points at fixture members, so it stays valid for the whole test.
        params.workloadQueue = &queue;
        params.curFrame = &current;
        params.prevFrame = &previous;
    }
    GameFrameMap::WorkloadMap& map() { return current.frameMap.workloadMaps[curSlot]; }
    InterpolationWorkload& cur() { return queue.workloads[curSlot]; }
    InterpolationWorkload& prev() { return queue.workloads[prevSlot]; }
    // Sets the frames again once the workloads were recorded.
    void setFrames() {
        current.set(queue, &curSlot, 1);
        previous.set(queue, &prevSlot, 1);
        map().valid = true;
        map().prevWorkloadIndex = prevSlot;
    }

    const uint32_t curSlot = 1;
    const uint32_t prevSlot = 0;
    InterpolationQueue queue;
    GameFrame current;
    GameFrame previous;
    InterpolationParams params;
};

TEST_F(Processors, WithoutAPreviousFrameTheRecordedTransformsAreUploaded) {
    const float4x4 world = translation(1.0f, 2.0f, 3.0f);
    cur().addWorldTransform(world, 0, Triangle);
    TransformProcessor processor;
    KeepingUploader& uploader = keep(processor);
    // With no previous frame there is nothing to pair, so each list holds what was recorded.
    params.prevFrame = nullptr;
    processor.process(params);
    processor.upload(params);
    ASSERT_EQ(uploader.submissions.size(), 1u);
    const auto& uploads = uploader.submissions[0];
    // There are three uploads in this order: world, previous world and inverse-transpose world.
    // Each has 64 bytes per matrix and the storage flag only.
    ASSERT_EQ(uploads.size(), 3u);
    const DrawBuffers::Pair pairs[3] = {DrawBuffers::WorldTransforms, DrawBuffers::PrevWorldTransforms,
                                        DrawBuffers::InvTWorldTransforms};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(uploads[k].bufferPair, &cur().drawBuffers.pairs[pairs[k]]);
        EXPECT_EQ(uploads[k].stride, 64u);
        EXPECT_EQ(uploads[k].bufferFlags, uint32_t(sorvo::RenderBufferFlag::STORAGE));
        EXPECT_EQ(uploads[k].end, 2u);
    }
    // Index 1 is the added transform. The previous list repeats it because nothing came before,
    // and the third list holds transpose(inverse(world)).
    EXPECT_EQ(uploadedElements<float4x4>(uploads[0])[1], world);
    EXPECT_EQ(uploadedElements<float4x4>(uploads[1])[1], world);
    EXPECT_EQ(uploadedElements<float4x4>(uploads[2])[1], hlsl::transpose(hlsl::inverse(world)));
}

TEST_F(Processors, MatchedTransformsAreDrawnAtBothWeights) {
    prev().addWorldTransform(translation(0.0f, 0.0f, 0.0f), 0, Triangle);
    cur().addWorldTransform(translation(8.0f, 4.0f, 0.0f), 0, Triangle);
    setFrames();
    // Size 2 covers the seeded transform 0 and the added transform 1. Only entry 1 is paired, to
    // previous transform 1, with linear motion enabled.
    map().transforms.resize(2);
    GameFrameMap::TransformMap& entry = map().transforms[1];
    entry.matched = true;
    entry.prevIndex = 1;
    entry.rigidBody.linearEnabled = true;
    TransformProcessor processor;
    KeepingUploader& uploader = keep(processor);
    struct Case {
        float prevWeight, curWeight;
        float3 previousAt, currentAt;
    };
    // The transform moves between (0, 0, 0) and (8, 4, 0). At weights 0.25 and 0.75, the previous
    // draw sits at (8, 4, 0) × 0.25 = (2, 1, 0) and the current at × 0.75 = (6, 3, 0). Weights 0
    // and 1 give the two recorded ends.
    const Case cases[] = {{0.0f, 1.0f, {0, 0, 0}, {8, 4, 0}}, {0.25f, 0.75f, {2, 1, 0}, {6, 3, 0}}};
    for (const Case& c : cases) {
        params.prevFrameWeight = c.prevWeight;
        params.curFrameWeight = c.curWeight;
        processor.process(params);
        processor.upload(params);
        const auto& uploads = uploader.submissions.back();
        // Row 3 of a row-vector translation holds the offset, so comparing it checks where the
        // interpolated matrix places the geometry.
        EXPECT_EQ(uploadedElements<float4x4>(uploads[0])[1][3], float4(c.currentAt, 1.0f));
        EXPECT_EQ(uploadedElements<float4x4>(uploads[1])[1][3], float4(c.previousAt, 1.0f));
        // The inverse-transpose follows the interpolated current transform, not the recorded one.
        EXPECT_EQ(uploadedElements<float4x4>(uploads[2])[1],
                  hlsl::transpose(hlsl::inverse(translation(c.currentAt.x, c.currentAt.y, c.currentAt.z))));
        // The seeded transform 0 has no pairing: drawn as recorded.
        EXPECT_EQ(uploadedElements<float4x4>(uploads[0])[0], float4x4::identity());
    }
    // A workload without a valid map sends what it recorded.
    map().valid = false;
    processor.process(params);
    processor.upload(params);
    EXPECT_EQ(uploadedElements<float4x4>(uploader.submissions.back()[0])[1], translation(8.0f, 4.0f, 0.0f));
    // Even with an invalid map, the previous list still spans both transforms.
    EXPECT_EQ(uploader.submissions.back()[1].end, 2u);
}

TEST_F(Processors, MatchedTilesScrollFromWhereTheyStarted) {
    interop::RDPTile tile{};
    tile.uls = 4.0f;
    tile.ult = 4.0f;
    tile.lrs = 128.0f;
    tile.lrt = 128.0f;
    // stride is not interpolated; it is checked to come through unchanged.
    tile.stride = 7;
    cur().addTile(tile);
    cur().addTile(tile);
    setFrames();
    map().tiles.resize(2);
    // Only tile 0 is paired, starting from (0, 0, 124, 124); tile 1's entry stays unmatched.
    map().tiles[0].matched = true;
    const float start[4] = {0.0f, 0.0f, 124.0f, 124.0f};
    std::copy(std::begin(start), std::end(start), map().tiles[0].prevCoords);
    TileProcessor processor;
    KeepingUploader& uploader = keep(processor);
    // At weight 0.25, each corner moves a quarter of the way from the start to the recorded (4, 4,
    // 128, 128): 0 + 0.25 × 4 = 1 and 124 + 0.25 × 4 = 125.
    params.curFrameWeight = 0.25f;
    processor.process(params);
    processor.upload(params);
    ASSERT_EQ(uploader.submissions.size(), 1u);
    const BufferUploader::Upload& upload = uploader.submissions[0][0];
    EXPECT_EQ(upload.bufferPair, &cur().drawBuffers.pairs[DrawBuffers::RDPTiles]);
    EXPECT_EQ(upload.stride, 64u);
    const auto tiles = uploadedElements<interop::RDPTile>(upload);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].uls, 1.0f);
    EXPECT_EQ(tiles[0].ult, 1.0f);
    EXPECT_EQ(tiles[0].lrs, 125.0f);
    EXPECT_EQ(tiles[0].lrt, 125.0f);
    EXPECT_EQ(tiles[0].stride, 7);
    // Unmatched: as recorded.
    EXPECT_EQ(tiles[1].uls, 4.0f);
}

TEST_F(Processors, TilesAndLookAtsAreNotUploadedWithoutWork) {
    cur().addTile(interop::RDPTile{});
    cur().addLookAt({});
    TileProcessor tiles;
    LookAtProcessor lookAts;
    KeepingUploader& tileUploader = keep(tiles);
    KeepingUploader& lookAtUploader = keep(lookAts);
    const auto run = [&] {
        tiles.process(params);
        tiles.upload(params);
        lookAts.process(params);
        lookAts.upload(params);
    };
    // No previous frame, then no valid map.
    params.prevFrame = nullptr;
    // run() does all four steps each time. The empty checks after two runs therefore show that
    // neither a missing previous frame nor an invalid map uploads tiles or look-ats.
    run();
    params.prevFrame = &previous;
    map().valid = false;
    run();
    EXPECT_TRUE(tileUploader.submissions.empty());
    EXPECT_TRUE(lookAtUploader.submissions.empty());
    // With a valid map, each processor uploads once, even though the map holds no tile or look-at
    // entries.
    map().valid = true;
    run();
    EXPECT_EQ(tileUploader.submissions.size(), 1u);
    EXPECT_EQ(lookAtUploader.submissions.size(), 1u);
}

TEST_F(Processors, MatchedLookAtsTurnBackByWhatRemainsOfTheFrame) {
    cur().addLookAt({{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}});
    setFrames();
    map().lookAts.resize(1);
    map().lookAts[0].matched = true;
    map().lookAts[0].deltaX = float4(0.0f, 1.0f, 0.0f, 0.0f);
    LookAtProcessor processor;
    KeepingUploader& uploader = keep(processor);
    // deltaX is (0, 1, 0), and weight 0.25 leaves 0.75 of the frame. So x turns back from (1, 1,
    // 0) to (1, 1 − 0.75, 0) = (1, 0.25, 0), while y has no delta and stays.
    params.curFrameWeight = 0.25f;
    processor.process(params);
    processor.upload(params);
    const auto lookAts = uploadedElements<interop::RSPLookAt>(uploader.submissions.at(0).at(0));
    EXPECT_EQ(lookAts[0].x, float3(1.0f, 0.25f, 0.0f));
    EXPECT_EQ(lookAts[0].y, float3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(uploader.submissions[0][0].bufferPair, &cur().drawBuffers.pairs[DrawBuffers::RSPLookAts]);
    EXPECT_EQ(uploader.submissions[0][0].stride, 24u);
}

class Projections : public Processors {
protected:
    // The camera of slot 1 (index 1) over its previous one (slot 0), a
    // perspective scene with a full-width viewport that no edge anchors.
    void record(const TransformGroup& group, const float4x4& prevView, const float4x4& view) {
        // Both workloads get the same group and projection and differ only in the view: prevView
        // in slot 0 and view in slot 1.
        for (InterpolationWorkload* w : {&prev(), &cur()}) {
            const uint32_t g = w->addGroup(group);
            const uint32_t v = w->addViewProjection(w == &cur() ? view : prevView, proj, g);
            Projection& projection = w->addProjection(Projection::Type::Perspective, v);
            projection.scissorRect = FixedRect(0, 0, 320 * 4, 240 * 4);
            // The pair's scissor equals the projection's, which is the full-width case the
            // automatic adjustment depends on.
            w->pairs[0].scissorRect = FixedRect(0, 0, 320 * 4, 240 * 4);
        }
        setFrames();
        // Index 0 is the seeded view-projection, so the map needs two entries to reach index 1.
        map().viewProjections.resize(2);
    }
    void match(const RigidBody& body) {
        // Pairs view-projection 1 with previous index 1 under the given rigid body; calling it
        // again overwrites the entry.
        GameFrameMap::ViewProjectionMap& entry = map().viewProjections[1];
        entry.matched = true;
        entry.prevIndex = 1;
        entry.rigidBody = body;
    }
    ProjectionProcessor::ProcessParams run(float aspectRatioScale, float prevWeight = 0.0f, float curWeight = 1.0f) {
        ProjectionProcessor::ProcessParams p;
        // Copies the fixture's shared parameters into the base part, then sets what this run
        // varies. The returned copy is what upload() needs.
        static_cast<InterpolationParams&>(p) = params;
        p.aspectRatioScale = aspectRatioScale;
        p.prevFrameWeight = prevWeight;
        p.curFrameWeight = curWeight;
        processor.process(p);
        return p;
    }
    const DrawData& data() { return cur().data; }

    const float4x4 proj = perspective();
    ProjectionProcessor processor;
};

TEST_F(Projections, AlwaysAdjustedProjectionsNarrowTheirFirstColumn) {
    TransformGroup group = groupWithId(2);
    group.aspectRatio = 2;
    RigidBody moving;
    moving.linearEnabled = true;
    record(group, translation(0, 0, 0), translation(4, 0, 0));
    match(moving);
    run(1.5f, 0.0f, 0.5f);
    for (const auto* list : {&data().interpProjTransforms, &data().prevProjTransforms}) {
        const float4x4& m = (*list)[1];
        // Column 0 of both projections is divided by the scale, giving 1 / 1.5, while [1][1] keeps
        // its 1.
        EXPECT_FLOAT_EQ(m[0][0], 1.0f / 1.5f);
        EXPECT_EQ(m[1][1], 1.0f);
    }
    // The view moves halfway from 0 to 4, giving 2; the previous view, at weight 0, stays at 0.
    EXPECT_EQ(data().interpViewTransforms[1][3], float4(2.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(data().prevViewTransforms[1][3], float4(0.0f, 0.0f, 0.0f, 1.0f));
    // The combined matrix is rebuilt as view times projection from the interpolated parts.
    EXPECT_EQ(data().interpViewProjTransforms[1], hlsl::mul(data().interpViewTransforms[1], data().interpProjTransforms[1]));
    // The recorded lists are untouched.
    EXPECT_EQ(data().projTransforms[1], proj);
}

TEST_F(Projections, AutomaticAdjustmentForFullWidthFreeViewports) {
    struct Case {
        const char* what;
        uint16_t origin;
        int32_t scissorRight;
        int32_t viewportHeight;
        bool adjusted;
    };
    // Only the first case meets every condition, and each other case breaks one. They are: the
    // origin labelled anchored, a pair scissor 400 wide against the 320-wide viewport, and a
    // doubled height of 800 that exceeds the width.
    const Case cases[] = {
        {"full width, free, wider than tall", 0x800, 320, 120, true},
        {"anchored to an edge", 0x100, 320, 120, false},
        {"narrower than the pair's scissor", 0x800, 400, 120, false},
        {"taller than wide", 0x800, 320, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both workloads are cleared so each case records from scratch.
        cur().clear();
        prev().clear();
        record(TransformGroup{}, float4x4::identity(), float4x4::identity());
        InterpolationWorkload& w = cur();
        w.data.viewportOrigins[1] = c.origin;
        // With half-extents of 160 and the case height, the viewport is 320 wide and twice the
        // height tall, matching the projection scissor set next.
        w.data.rspViewportVector[1] = {{160.0f, float(c.viewportHeight), 0.5f}, {160.0f, float(c.viewportHeight), 0.5f}};
        w.pairs[0].projections[0].scissorRect = FixedRect(0, 0, 320 * 4, 2 * c.viewportHeight * 4);
        w.pairs[0].scissorRect = FixedRect(0, 0, c.scissorRight * 4, 240 * 4);
        run(1.5f);
        EXPECT_FLOAT_EQ(data().interpProjTransforms[1][0][0], c.adjusted ? 1.0f / 1.5f : 1.0f);
    }
}

TEST_F(Projections, ANullDrawAreaKeepsTheRecordedMatrices) {
    TransformGroup group = groupWithId(2);
    group.aspectRatio = 2;
    record(group, translation(0, 0, 0), translation(4, 0, 0));
    RigidBody moving;
    moving.linearEnabled = true;
    match(moving);
    // Without a scissor on the projection, the processor keeps the recorded view (at 4, not the
    // halfway 2), projection and view-projection.
    cur().pairs[0].projections[0].scissorRect.reset();
    run(1.5f, 0.0f, 0.5f);
    EXPECT_EQ(data().interpViewTransforms[1], translation(4, 0, 0));
    EXPECT_EQ(data().interpProjTransforms[1], proj);
    EXPECT_EQ(data().interpViewProjTransforms[1], data().viewProjTransforms[1]);
}

TEST_F(Projections, TheFreeCameraReplacesItsSceneAndStopsInterpolation) {
    record(groupWithId(2), translation(0, 0, 0), translation(4, 0, 0));
    RigidBody moving;
    moving.linearEnabled = true;
    match(moving);
    // A second scene of the workload.
    const uint32_t other = cur().addViewProjection(translation(0, 50, 0), proj, cur().addGroup(groupWithId(2)));
    cur().addProjection(Projection::Type::Perspective, other).scissorRect = FixedRect(0, 0, 320 * 4, 240 * 4);
    setFrames();
    map().viewProjections.resize(3);
    match(moving);
    GameFrameMap::ViewProjectionMap& otherEntry = map().viewProjections[2];
    otherEntry = map().viewProjections[1];
    otherEntry.prevIndex = 1;
    // sceneIndex 0 selects the first scene, the one at view-projection 1. Both its interpolated
    // and previous views take the camera's view, so no motion is left in it.
    DebuggerCamera& camera = cur().debuggerCamera;
    camera.enabled = true;
    camera.sceneIndex = 0;
    camera.viewMatrix = translation(0, 0, -100);
    camera.projMatrix = perspective();
    // [1][1] differs from perspective(), so the comparison shows that the camera's own projection
    // is used.
    camera.projMatrix[1][1] = 3.0f;
    run(1.0f, 0.0f, 0.5f);
    EXPECT_EQ(data().interpViewTransforms[1], camera.viewMatrix);
    EXPECT_EQ(data().prevViewTransforms[1], camera.viewMatrix);
    EXPECT_EQ(data().interpProjTransforms[1], camera.projMatrix);
    // The other scene keeps its own camera, not interpolated.
    EXPECT_EQ(data().interpViewTransforms[2], translation(0, 50, 0));
    EXPECT_TRUE(current.isDebuggerCameraEnabled(queue));
}

TEST_F(Projections, ACameraWithoutPositionOrRotationKeepsItsProjection) {
    float4x4 wide = proj;
    wide[0][0] = 2.0f;
    record(groupWithId(2), translation(0, 0, 0), translation(4, 0, 0));
    // The previous projection is wider: [0][0] = 2 against 1.
    prev().data.projTransforms[1] = wide;
    match(RigidBody());
    // With neither linear nor rotational motion, the recorded current projection fills both the
    // interpolated and previous lists at any weight.
    for (const float weight : {0.0f, 0.5f}) {
        run(1.0f, weight, weight);
        EXPECT_EQ(data().interpProjTransforms[1], proj);
        EXPECT_EQ(data().prevProjTransforms[1], proj);
    }
    // With position on, the projections move too.
    RigidBody moving;
    moving.linearEnabled = true;
    match(moving);
    run(1.0f, 0.0f, 0.5f);
    // Halfway from 2 to 1 is 1.5, and the previous list, at weight 0, keeps 2.
    EXPECT_FLOAT_EQ(data().interpProjTransforms[1][0][0], 1.5f);
    EXPECT_FLOAT_EQ(data().prevProjTransforms[1][0][0], 2.0f);
}

TEST_F(Projections, TheInterpolatedViewProjectionsAreUploadedEveryTime) {
    KeepingUploader& uploader = keep(processor);
    record(TransformGroup{}, float4x4::identity(), float4x4::identity());
    // No match is set up and the views are identity, yet upload() still submits.
    ProjectionProcessor::ProcessParams p = run(1.0f);
    processor.upload(p);
    ASSERT_EQ(uploader.submissions.size(), 1u);
    const BufferUploader::Upload& upload = uploader.submissions[0].at(0);
    EXPECT_EQ(upload.bufferPair, &cur().drawBuffers.pairs[DrawBuffers::ViewProjTransforms]);
    // End 2 covers both view-projections. bytes points at the interpolated list's own storage.
    EXPECT_EQ(upload.end, 2u);
    EXPECT_EQ(upload.bytes, data().interpViewProjTransforms.data());
}

// Frame interpolation over a device that only records.
class InterpolationOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // Each CPU processor gets its own KeepingUploader, so uploaders() can be compared pointer
        // by pointer.
        for (InterpolationProcessor* processor : std::initializer_list<InterpolationProcessor*>{
                 &interpolation.projectionProcessor, &interpolation.transformProcessor, &interpolation.tileProcessor,
                 &interpolation.lookAtProcessor}) {
            processor->uploader = std::make_unique<KeepingUploader>();
        }
        frame.worker = &worker;
        frame.queue = &queue;
        frame.matchUploader = &matchUploader;
    }
    // Game frame n from slot n % 4, matched against frame n - 1.
    void nextGameFrame() {
        // Game-frame slots swap between 0 and 1 while workload slots cycle through 0..3. The match
        // runs after setGameFrame has assigned the new slot.
        frame.previousGameFrame = frame.currentGameFrame;
        frame.currentGameFrame = 1 - frame.currentGameFrame;
        const uint32_t slot = count++ % 4;
        interpolation.setGameFrame(queue, frame.currentGameFrame, slot);
        frame.match = interpolation.matchGameFrames(queue, frame.currentGameFrame, frame.previousGameFrame, &worker,
                                                    &matchUploader);
    }
    const std::vector<std::string>& calls() { return worker.list.calls; }

    RecordingDevice device;
    RecordingWorker worker{&device};
    ShaderLibrary library{false, false};
    FrameInterpolation interpolation{&worker};
    InterpolationQueue queue;
    KeepingUploader matchUploader;
    FrameInterpolation::Frame frame;
    uint32_t count = 0;
};

TEST_F(InterpolationOrder, ProcessorsRunWhenTheirWorkIsThere) {
    struct Case {
        const char* what;
        bool previousMatched;
        float aspect;
        GameFrame::MatchResult match;
        std::vector<BufferUploader*> uploaders;
        bool worldSpace;
    };
    FrameInterpolation& f = interpolation;
    BufferUploader* projection = f.projectionProcessor.uploader.get();
    BufferUploader* transform = f.transformProcessor.uploader.get();
    BufferUploader* tile = f.tileProcessor.uploader.get();
    BufferUploader* lookAt = f.lookAtProcessor.uploader.get();
    // The uploader list grows with the work. Nothing to do gives none, a wider target gives the
    // projection uploader alone, and a matched previous frame adds the transform uploader. A match
    // with all three results true puts the match uploader first, then all four.
    const Case cases[] = {
        {"nothing to interpolate", false, 1.0f, {}, {}, false},
        {"a wider target", false, 1.5f, {}, {projection}, false},
        {"a matched previous frame", true, 1.0f, {}, {projection, transform}, true},
        {"everything", true, 1.0f, {true, true, true}, {&matchUploader, projection, transform, tile, lookAt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.gameFrames[frame.previousGameFrame].matched = c.previousMatched;
        frame.aspectRatioScale = c.aspect;
        frame.match = c.match;
        f.beginFrame(frame);
        EXPECT_EQ(f.uploaders(), c.uploaders);
        EXPECT_EQ(f.vertexFrameProcessor() != nullptr, c.worldSpace);
        // The RSP processor is returned in every case.
        EXPECT_EQ(f.rspFrameProcessor(), &f.rspProcessor);
    }
}

TEST_F(InterpolationOrder, TheRSPProcessesOnlyNewVerticesInGroupsOf64) {
    InterpolationWorkload& w = queue.workloads[0];
    // 65 equal vertices under an identity transform, one more than a group of 64.
    w.addWorldTransform(float4x4::identity(), 0, std::vector<float3>(65, float3(1.0f)));
    w.data.modifyPos = {0, 1, 2, 3, 4};
    nextGameFrame();
    interpolation.beginFrame(frame);
    interpolation.prepareWorkload(frame, w);
    // The first prepare covers every vertex: start 0, count 65, with the modify count of 2 coming
    // from the five entries above.
    EXPECT_EQ(interpolation.rspProcessor.processConstants.vertexStart, 0u);
    EXPECT_EQ(interpolation.rspProcessor.processConstants.vertexCount, 65u);
    EXPECT_EQ(interpolation.rspProcessor.modifyConstants.modifyCount, 2u);
    // ScreenTc is sized at 8 bytes per vertex: 65 × 8 = 520.
    EXPECT_EQ(w.outputBuffers.buffers[OutputBuffers::ScreenTc].computedSize, 65u * 8);
    interpolation.rspFrameProcessor()->recordCommandList(&worker, library, w.outputBuffers);
    // There are two passes, each a barrier, pipeline, layout, push constants, descriptor set,
    // dispatch and barrier. The process pass dispatches ceil(65 / 64) = 2 groups, and the modify
    // pass dispatches 1.
    EXPECT_EQ(calls(), (std::vector<std::string>{"barriers", "setPipeline", "setComputePipelineLayout",
                                                 "setComputePushConstants", "setComputeDescriptorSet",
                                                 "dispatch 2 1 1", "barriers", "barriers", "setPipeline",
                                                 "setComputePipelineLayout", "setComputePushConstants",
                                                 "setComputeDescriptorSet", "dispatch 1 1 1", "barriers"}));
    const auto& barriers = worker.list.barrierCalls;
    // The first barrier is at the compute stage over three buffers; the second is at the graphics
    // stage.
    EXPECT_EQ(barriers[0].stages, uint32_t(sorvo::RenderBarrierStage::COMPUTE));
    EXPECT_EQ(barriers[0].buffers.size(), 3u);
    EXPECT_EQ(barriers[0].buffers[0].access, 2u);
    EXPECT_EQ(barriers[1].stages, uint32_t(sorvo::RenderBarrierStage::GRAPHICS));
    EXPECT_EQ(barriers[1].buffers[2].access, 1u);

    // Nothing new since: no process pass (the modifications run again).
    worker.list.calls.clear();
    // Processing again starts at 65 with count 0, because all 65 vertices were already processed.
    interpolation.rspProcessor.process({&worker, &w.data, &w.drawBuffers, &w.outputBuffers, 0.0f, 1.0f});
    EXPECT_EQ(interpolation.rspProcessor.processConstants.vertexStart, 65u);
    EXPECT_EQ(interpolation.rspProcessor.processConstants.vertexCount, 0u);
    interpolation.rspFrameProcessor()->recordCommandList(&worker, library, w.outputBuffers);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "dispatch 1 1 1"), 1);
    // Seven calls make up the modify pass alone.
    EXPECT_EQ(calls().size(), 7u);
}

TEST_F(InterpolationOrder, WorldSpaceVerticesOnceThePreviousFrameWasMatched) {
    for (uint32_t slot = 0; slot < 3; slot++) {
        // Slots 0..2 each hold a triangle translated along x by its slot number.
        queue.workloads[slot].addWorldTransform(translation(float(slot), 0, 0), 0, Triangle);
    }
    nextGameFrame();
    interpolation.beginFrame(frame);
    // The first frame's previous frame was never matched.
    EXPECT_EQ(interpolation.vertexFrameProcessor(), nullptr);
    // The second game frame is matched against the first. Its weights of 0.25 and 0.75 must reach
    // both the world-space constants and the RSP process constants.
    nextGameFrame();
    frame.prevWeight = 0.25f;
    frame.curWeight = 0.75f;
    interpolation.beginFrame(frame);
    InterpolationWorkload& w = queue.workloads[1];
    interpolation.prepareWorkload(frame, w);
    ASSERT_NE(interpolation.vertexFrameProcessor(), nullptr);
    const interop::RSPWorldCB& constants = interpolation.vertexProcessor.worldConstants;
    EXPECT_EQ(constants.vertexCount, 3u);
    EXPECT_EQ(constants.prevFrameWeight, 0.25f);
    EXPECT_EQ(constants.curFrameWeight, 0.75f);
    EXPECT_EQ(interpolation.rspProcessor.processConstants.prevFrameWeight, 0.25f);
    interpolation.vertexFrameProcessor()->recordCommandList(&worker, library, w.outputBuffers);
    // Call 5 is the dispatch after a barrier and four setup calls; three vertices fit in one
    // group.
    EXPECT_EQ(calls()[5], "dispatch 1 1 1");
    EXPECT_EQ(worker.list.barrierCalls.back().stages, uint32_t(sorvo::RenderBarrierStage::COMPUTE));
    // Drawn again: every vertex from the start.
    interpolation.prepareWorkload(frame, w);
    // Unlike the RSP process pass, which starts after vertices already done, the world-space pass
    // restarts at 0 on each prepare.
    EXPECT_EQ(constants.vertexStart, 0u);
    EXPECT_EQ(constants.vertexCount, 3u);
}

} // namespace
} // namespace Vesk::test
