// Frame interpolation on lavapipe: two game frames of 65 vertices whose world
// transform moves; the displayed frame half-way between them transforms the
// vertices on the GPU in two groups, where the CPU puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framebuffers_on_device.h"
#include "interpolation_workloads.h"
#include "morvex_test/recording_command_list.h"
#include "vesk_framebuffers/vesk_buffer_uploader.h"
#include "vesk_interpolation/vesk_frame_interpolation.h"

namespace Vesk::test {
namespace {

using namespace sorvo;
using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;

// Sixty-five is one more than a group of 64, so each per-vertex pass needs ceil(65 / 64) = 2
// groups, which the test counts as "dispatch 2 1 1".
constexpr uint32_t VertexCount = 65;

// Used as row vectors (position times matrix), this gives clip x = 1.2x, y = 1.6y, z = 1.01z − 1
// and w = z. The recorded z runs from 10 to 74, so w stays positive for every vertex.
const float4x4 Projection = hlsl::float4x4_rows({1.2f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.6f, 0.0f, 0.0f},
                                                {0.0f, 0.0f, 1.01f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f});

// The draw-data arrays the vertex passes read, uploaded as the application's
// workloads upload them at the full sync.
std::vector<BufferUploader::Upload> drawDataUploads(Workload& w) {
    DrawData& d = w.drawData();
    auto& pairs = w.drawBuffers.pairs;
    using F = RenderFormat;
    // Arrays read through typed formats are FORMATTED and the RSP structures with no format are
    // STORAGE. The index and colour arrays carry both flags.
    const uint32_t formatted = RenderBufferFlag::FORMATTED;
    const uint32_t both = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    const uint32_t storage = RenderBufferFlag::STORAGE;
    // Each entry lists the source bytes, a start of 0, an end counted in elements, the element
    // stride in bytes, the flags, the formats and the pair it fills. float3 and float2 arrays are
    // split into scalars, so the 65 positions upload as 195 R32_FLOAT elements of 4 bytes.
    return {
        {d.pos.data(), 0, d.pos.size() * 3, 4, formatted, {F::R32_FLOAT}, &pairs[DrawBuffers::Pos]},
        {d.vel.data(), 0, d.vel.size() * 3, 4, formatted, {F::R32_FLOAT}, &pairs[DrawBuffers::Vel]},
        {d.tc.data(), 0, d.tc.size() * 2, 4, formatted, {F::R32_FLOAT}, &pairs[DrawBuffers::Tc]},
        {d.tcVel.data(), 0, d.tcVel.size() * 2, 4, formatted, {F::R32_FLOAT}, &pairs[DrawBuffers::TcVel]},
        {d.normCol.data(), 0, d.normCol.size() * 4, 1, both, {F::R8_UINT, F::R8_SINT}, &pairs[DrawBuffers::Col]},
        {d.viewProjIndices.data(), 0, d.viewProjIndices.size(), 2, both, {F::R16_UINT},
         &pairs[DrawBuffers::ViewProjIndices]},
        {d.worldIndices.data(), 0, d.worldIndices.size(), 2, both, {F::R16_UINT}, &pairs[DrawBuffers::WorldIndices]},
        {d.fogIndices.data(), 0, d.fogIndices.size(), 2, both, {F::R16_UINT}, &pairs[DrawBuffers::FogIndices]},
        {d.lightIndices.data(), 0, d.lightIndices.size(), 2, both, {F::R16_UINT}, &pairs[DrawBuffers::LightIndices]},
        {d.lightCounts.data(), 0, d.lightCounts.size(), 1, both, {F::R8_UINT}, &pairs[DrawBuffers::LightCounts]},
        {d.lookAtIndices.data(), 0, d.lookAtIndices.size(), 2, both, {F::R16_UINT},
         &pairs[DrawBuffers::LookAtIndices]},
        {d.modifyPos.data(), 0, d.modifyPos.size(), 4, formatted, {F::R32_UINT}, &pairs[DrawBuffers::ModifyPos]},
        {d.rspViewportVector.data(), 0, d.rspViewportVector.size(), 24, storage, {}, &pairs[DrawBuffers::RSPViewports]},
        {d.rspFogVector.data(), 0, d.rspFogVector.size(), 8, storage, {}, &pairs[DrawBuffers::RSPFogs]},
        {d.rspLightVector.data(), 0, d.rspLightVector.size(), 48, storage, {}, &pairs[DrawBuffers::RSPLights]},
        {d.rspLookAtVector.data(), 0, d.rspLookAtVector.size(), 24, storage, {}, &pairs[DrawBuffers::RSPLookAts]},
        {d.worldTransforms.data(), 0, d.worldTransforms.size(), 64, storage, {}, &pairs[DrawBuffers::WorldTransforms]},
        {d.viewProjTransforms.data(), 0, d.viewProjTransforms.size(), 64, storage, {},
         &pairs[DrawBuffers::ViewProjTransforms]},
    };
}

class InterpolationOnDevice : public ProgramsOnDevice {
protected:
    void SetUp() override {
        ProgramsOnDevice::SetUp();
        worker = std::make_unique<FixtureRenderWorker>(*this);
        interpolation = std::make_unique<FrameInterpolation>(worker.get());
        uploader = std::make_unique<ThreadedBufferUploader>(device.get());
    }
    // The interpolation, the uploader and the queue's buffers are released before the base class's
    // own TearDown runs.
    void TearDown() override {
        interpolation.reset();
        uploader.reset();
        queue.reset();
        ProgramsOnDevice::TearDown();
    }

    // Game frame `frame` recorded into slot `frame`: 65 vertices of a
    // transform at (8 × frame, 0, 0), drawn by one call through one camera.
    void record(uint32_t frame) {
        // Game frame n uses workload slot n, so frames 0 and 1 keep separate draw data and output
        // buffers.
        InterpolationWorkload& w = queue->workloads[frame];
        const uint32_t v = w.addViewProjection(float4x4::identity(), Projection);
        // The scissor is 320 * 4 by 240 * 4, matching the 320 × 240 area that screen() maps
        // vertices into.
        w.addProjection(Projection::Type::Perspective, v).scissorRect = FixedRect(0, 0, 320 * 4, 240 * 4);
        TransformGroup group = groupWithId(5, 1);
        // The transform only translates, so position interpolation is what the halfway check
        // exercises.
        group.positionInterpolation = 1;
        group.rotationInterpolation = 0;
        std::vector<float3> positions;
        for (uint32_t k = 0; k < VertexCount; k++) {
            // x cycles through −4..4, y through −3..3 and z climbs from 10 to 74; vertex 10, for
            // example, is (−3, 0, 20).
            positions.push_back(float3(float(k % 9) - 4.0f, float(k % 7) - 3.0f, 10.0f + float(k)));
        }
        // Frame 0 translates by 0 and frame 1 by 8, so weight 0.5 between them lands at 4.
        const uint16_t t = uint16_t(w.addWorldTransform(translation(8.0f * float(frame), 0.0f, 0.0f),
                                                        w.addGroup(group), positions));
        w.addCall(t, t);
        // Each output index up to and including WorldVel gets one buffer of 65 × 16 = 1040 bytes,
        // one float4 per vertex. The passes write into these buffers, and output() reads them
        // back.
        for (uint32_t k = 0; k < OutputBuffers::WorldVel + 1; k++) {
            ComputedBuffer& out = w.outputBuffers.buffers[k];
            out.allocatedSize = VertexCount * 16;
            out.buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(
                out.allocatedSize,
                RenderBufferFlag::VERTEX | RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        }
        // The front end's upload at the full sync.
        worker->begin();
        // The three uploader phases go between begin and end in a fixed order: barriers before,
        // then copies, then barriers after. The uploader is waited on before the list executes,
        // the same order display() keeps.
        uploader->submit(worker.get(), drawDataUploads(w));
        uploader->commandListBeforeBarriers(list.get());
        uploader->commandListCopyResources(list.get());
        uploader->commandListAfterBarriers(list.get());
        worker->end();
        uploader->wait();
        worker->execute();
        worker->wait();
    }

    // Sets and matches game frame `frame`, then draws the displayed frame at
    // the weights; returns what the vertex passes wrote.
    void display(uint32_t frame, float prevWeight, float curWeight, RecordingCommandList& recording) {
        FrameInterpolation::Frame f;
        f.worker = worker.get();
        f.queue = queue.get();
        // The two game-frame slots alternate. Game frame 0 is slot 0, and its previous slot 1 has
        // not been set yet here, so nothing can match. Game frame 1 is slot 1, with slot 0 before
        // it.
        f.currentGameFrame = frame % 2;
        f.previousGameFrame = 1 - f.currentGameFrame;
        // The game frame takes workload `frame`. It is then matched against the previous slot, and
        // the result is stored in f.match before beginFrame runs.
        interpolation->setGameFrame(*queue, f.currentGameFrame, frame);
        f.match = interpolation->matchGameFrames(*queue, f.currentGameFrame, f.previousGameFrame, worker.get(),
                                                 uploader.get());
        f.matchUploader = uploader.get();
        f.prevWeight = prevWeight;
        f.curWeight = curWeight;
        interpolation->beginFrame(f);
        InterpolationWorkload& w = queue->workloads[frame];
        interpolation->prepareWorkload(f, w);
        // Routing the worker's list through the recording lets the test count dispatches. It is
        // cleared after wait so that later work goes unrecorded.
        worker->recording = &recording;
        worker->begin();
        const std::vector<BufferUploader*>& uploaders = interpolation->uploaders();
        // Every uploader's before-barriers are recorded ahead of any copy, and every copy ahead of
        // any after-barrier.
        for (BufferUploader* u : uploaders) u->commandListBeforeBarriers(&recording);
        for (BufferUploader* u : uploaders) u->commandListCopyResources(&recording);
        for (BufferUploader* u : uploaders) u->commandListAfterBarriers(&recording);
        // The RSP pass is recorded every frame. The world-space vertex pass is recorded only when
        // vertexFrameProcessor() returns one, which it does not for the first game frame.
        interpolation->rspFrameProcessor()->recordCommandList(worker.get(), *library, w.outputBuffers);
        if (FrameProcessor* vertices = interpolation->vertexFrameProcessor()) {
            vertices->recordCommandList(worker.get(), *library, w.outputBuffers);
        }
        worker->end();
        // Uploaders are waited on after end and before execute.
        for (BufferUploader* u : uploaders) u->wait();
        worker->execute();
        worker->wait();
        worker->recording = nullptr;
    }

    std::vector<float4> output(uint32_t frame, OutputBuffers::Index index) {
        const std::vector<uint8_t> bytes =
            readBuffer(queue->workloads[frame].outputBuffers.buffers[index].buffer.get(), VertexCount * 16);
        std::vector<float4> values(VertexCount);
        // The 1040 bytes are reinterpreted as one float4 per vertex, in vertex order.
        std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    }

    // Where the RSP puts a vertex drawn through the world transform.
    static float4 screen(const float3& position, const float4x4& world) {
        // Traced for vertex 0 at (−4, −3, 10) with no translation: clip = (−4.8, −4.8, 9.1, 10),
        // giving (83.2, 177.6, 0.955, 10). y is divided by −w so it grows downward, z maps from
        // −1..1 to 0..1, and w is kept.
        const float4 clip = hlsl::mul(hlsl::mul(float4(position, 1.0f), world), Projection);
        return float4(clip.x / clip.w * 160.0f + 160.0f, clip.y / -clip.w * 120.0f + 120.0f,
                      clip.z / clip.w * 0.5f + 0.5f, clip.w);
    }

    void expectScreen(uint32_t frame, const float4x4& world) {
        const std::vector<float4> positions = output(frame, OutputBuffers::ScreenPos);
        const DrawData& data = queue->workloads[frame].data;
        for (uint32_t k = 0; k < VertexCount; k++) {
            const float4 want = screen(data.pos[k], world);
            // Each component must be within 1e-3 of the CPU result. ASSERT stops at the first
            // miss, so one bad vertex is reported once.
            for (int c = 0; c < 4; c++) ASSERT_NEAR(positions[k][c], want[c], 1e-3f) << "vertex " << k << " " << c;
        }
    }

    std::unique_ptr<InterpolationQueue> queue = std::make_unique<InterpolationQueue>();
    std::unique_ptr<FixtureRenderWorker> worker;
    std::unique_ptr<FrameInterpolation> interpolation;
    std::unique_ptr<ThreadedBufferUploader> uploader;
};

TEST_F(InterpolationOnDevice, TheFrameHalfWayDrawsTheVerticesHalfWay) {
    record(0);
    record(1);

    // The first game frame has nothing before it: nothing is interpolated or
    // uploaded, and the vertices are where they were recorded.
    RecordingCommandList first(list.get());
    display(0, 0.0f, 1.0f, first);
    EXPECT_TRUE(interpolation->uploaders().empty());
    // 65 vertices in groups of 64 make one dispatch of 2, since only the RSP pass runs.
    EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "dispatch 2 1 1"), 1);
    expectScreen(0, translation(0.0f, 0.0f, 0.0f));

    // Half-way to the second game frame: two groups of 64 over 65 vertices,
    // through the transform at (4, 0, 0), against the CPU.
    RecordingCommandList halfway(list.get());
    display(1, 0.0f, 0.5f, halfway);
    // The second dispatch of 2 comes from the world-space vertex pass, which runs now that the
    // previous game frame was matched.
    EXPECT_EQ(std::count(halfway.calls.begin(), halfway.calls.end(), "dispatch 2 1 1"), 2);
    // 8 × 0.5 = 4 along x.
    expectScreen(1, translation(4.0f, 0.0f, 0.0f));
    // World space: where the vertex is, and how far it moved since the frame
    // displayed before (the previous game frame, weight 0).
    const std::vector<float4> world = output(1, OutputBuffers::WorldPos);
    const std::vector<float4> velocity = output(1, OutputBuffers::WorldVel);
    const DrawData& data = queue->workloads[1].data;
    for (uint32_t k = 0; k < VertexCount; k++) {
        // Exact equality holds because every coordinate is a small whole number and the offset is
        // exactly 4; the velocity is 4 − 0.
        EXPECT_EQ(world[k], float4(data.pos[k] + float3(4.0f, 0.0f, 0.0f), 1.0f)) << k;
        EXPECT_EQ(velocity[k].xyz(), float3(4.0f, 0.0f, 0.0f)) << k;
    }
}

} // namespace
} // namespace Vesk::test
