/*
 * Tests State and LightManager directly on 4096 bytes of memory: direction merging and sun and
 * ambient estimates, flush closing a draw call into the last projection, the capped return stack,
 * reset and RDRAM bounds, and the RenderWorkerExecution scope order. The fixture wires State and
 * Interpreter to each other and writes raw light records through setLight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_light_manager.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_fakes.h"

using namespace Vesk;
using hlsl::float3;
using Vesk::test::FakeWorkload;
using Vesk::test::FakeWorkloadQueue;

namespace {

struct StateFixture : ::testing::Test {
    // memory is declared before state, so its buffer exists when state is constructed from it.
    std::vector<uint8_t> memory = std::vector<uint8_t>(4096);
    // state keeps only miRegister's address; the member is later initialised to zero at that same
    // address.
    State state{{memory.data(), memory.size(), &miRegister, nullptr}};
    uint32_t miRegister = 0;
    test::FakeServices services;
    FakeWorkloadQueue& queue = services.queue;
    Interpreter interpreter;

    StateFixture() {
        // state receives the interpreter through the external services, then the interpreter
        // receives state.
        state.setup(services.external(&interpreter));
        interpreter.setup(&state);
    }

    void setLight(uint8_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t kc, int8_t dx, int8_t dy, int8_t dz) {
        RSP::LightRecord& record = state.rsp->lights[index];
        // The record is cleared first; the colour goes in bytes 0-2, kc in byte 3 and the signed
        // direction in bytes 8-10.
        record = {};
        record.setByte(0, r);
        record.setByte(1, g);
        record.setByte(2, b);
        record.setByte(3, kc);
        record.setByte(8, uint8_t(dx));
        record.setByte(9, uint8_t(dy));
        record.setByte(10, uint8_t(dz));
    }
};

} // namespace

TEST_F(StateFixture, LightManagerMergesDirectionsByBrightness) {
    LightManager lights;
    setLight(0, 255, 0, 0, 0, 0, 127, 0);
    setLight(1, 0, 255, 0, 0, 0, 127, 0);
    setLight(2, 0, 0, 255, 0, 0, 126, 0);
    setLight(3, 0, 0, 0, 0, 127, 0, 0);
    for (uint8_t i = 0; i < 4; i++) lights.processDirLight(&state, i);
    // Lights 0 and 1 share direction (0,127,0) and merge with weight 2 and colour (1,1,0). Light
    // 2's 126 keeps it separate. The black light 3 stays as a weight-0 entry.
    ASSERT_EQ(lights.directionals().size(), 3u);
    EXPECT_EQ(lights.directionals()[0].weight, 2.0f);
    EXPECT_EQ(lights.directionals()[0].weightedColor, float3(1, 1, 0));
    EXPECT_EQ(lights.directionals()[1].direction, float3(0, 126.0f / 127.0f, 0));
    EXPECT_EQ(lights.directionals()[2].weight, 0.0f);

    const interop::PointLight sun = lights.estimatedSunLight(2.0f, 100.0f);
    EXPECT_EQ(sun.diffuseColor, float3(1, 1, 0));
    // Diffuse equals this specular colour times the 2.0 scale. The position is the up direction
    // times the distance 100.
    EXPECT_EQ(sun.specularColor, float3(0.5f, 0.5f, 0));
    EXPECT_EQ(sun.position, float3(0, 100, 0));
    EXPECT_EQ(sun.attenuationRadius, 1e11f);
    EXPECT_EQ(sun.pointRadius, 1.0f);
    EXPECT_EQ(sun.groupBits, 1u);
}

TEST_F(StateFixture, LightManagerDefaultsAndPointLights) {
    LightManager lights;
    setLight(0, 0, 0, 0, 0, 0, 127, 0);
    lights.processDirLight(&state, 0);
    // With only a black light, the sun falls back to direction (0.5,1,0) and colour (0.8,0.7,0.6)
    // times the scale.
    const interop::PointLight sun = lights.estimatedSunLight(1.5f, 25000.0f);
    const float3 dir(0.5f, 1.0f, 0.0f);
    EXPECT_EQ(sun.position, dir / hlsl::length(dir) * 25000.0f);
    EXPECT_EQ(sun.direction, dir);
    EXPECT_EQ(sun.diffuseColor, float3(0.8f, 0.7f, 0.6f) * 1.5f);

    setLight(1, 200, 100, 50, 3, 0, 0, 127);
    LightManager point;
    // Passing true does not add a directional; the same light with false does.
    point.processLight(&state, 1, true);
    EXPECT_TRUE(point.directionals().empty());
    point.processLight(&state, 1, false);
    EXPECT_EQ(point.directionals().size(), 1u);
    // Index 200 and ambient index 8 add nothing, as the counts checked below show.
    point.processLight(&state, 200, false);
    point.processAmbientLight(&state, 8);
    EXPECT_EQ(point.directionals().size(), 1u);
    EXPECT_EQ(point.ambientCount(), 0);
    point.processAmbientLight(&state, 1);
    // Ambient is the record colour divided by 255, times the 2.0 scale.
    EXPECT_EQ(point.estimatedAmbientLight(2.0f), float3(200, 100, 50) / 255.0f * 2.0f);
    point.reset();
    EXPECT_TRUE(point.directionals().empty());
    EXPECT_EQ(point.ambientCount(), 0);
}

TEST_F(StateFixture, FlushClosesTheDrawCallIntoTheLastProjection) {
    FakeWorkload& work = queue.slots[0];
    work.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    FramebufferPair& pair = work.pairs[0];
    pair.changeProjection(4, Projection::Type::Perspective);

    // No triangles have been counted yet, so flush closes nothing.
    state.flush();
    EXPECT_EQ(pair.gameCallCount, 0u) << "a call without triangles is never flushed";

    state.rsp->cullBothMask = 0x3000;
    state.rsp->shadingSmoothMask = 0x200;
    state.rsp->noN = true;
    // With lightCount 2, records 0 and 1 become directionals (merged into one) and record 2, at
    // lightCount, becomes the ambient.
    state.rsp->lightCount = 2;
    setLight(0, 255, 0, 0, 0, 0, 127, 0);
    setLight(1, 0, 255, 0, 0, 0, 127, 0);
    setLight(2, 10, 20, 30, 0, 0, 0, 0);
    state.lightsPending = true;
    state.drawCall.triangleCount = 3;
    state.drawCall.rectDsdx = 0x400;
    state.drawCall.minModelMatrix = 2;
    state.drawCall.loadOperationsCount = 4;
    state.drawCall.fillColor = 0x1234;
    state.drawStatus = DrawStatus(0x80);
    state.spriteCommand = 0xAB;
    state.flush();

    ASSERT_EQ(pair.gameCallCount, 1u);
    const DrawCall& closed = pair.projections[0].gameCalls[0].callDesc;
    EXPECT_EQ(closed.triangleCount, 3u);
    EXPECT_EQ(closed.cullBothMask, 0x3000u);
    EXPECT_EQ(closed.shadingSmoothMask, 0x200u);
    EXPECT_EQ(closed.noN, 1);
    EXPECT_EQ(closed.drawStatus, 0x80u);
    EXPECT_EQ(closed.callIndex, 0u);
    EXPECT_EQ(work.drawCallCounter, 1u);
    const LightManager& lights = pair.projections[0].lightManager;
    EXPECT_EQ(lights.directionals().size(), 1u);
    EXPECT_EQ(lights.ambientCount(), 1);
    EXPECT_EQ(lights.ambientSum(), float3(10, 20, 30) / 255.0f);
    EXPECT_EQ(state.spriteCallCount, 1u);
    EXPECT_EQ(state.spriteFirstPair, 0u);
    EXPECT_EQ(state.spriteFirstCall, 0u);

    // Only the per-call fields start over; the rest carries into the next call.
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
    // minModelMatrix starts over at 0xFFFF, not zero.
    EXPECT_EQ(state.drawCall.rectDsdx, 0);
    EXPECT_EQ(state.drawCall.minModelMatrix, 0xFFFF);
    EXPECT_EQ(state.drawCall.loadOperationsCount, 0u);
    EXPECT_EQ(state.drawCall.fillColor, 0x1234u);

    // Vertex Z test bracket: calls between start (1) and end (2) count vertices.
    const uint8_t sequence[] = {1, 0, 0, 2, 0};
    // Only the two mode-0 calls between 1 and 2 count: 2 calls x 2 triangles x 3 vertices = 12.
    // spriteCommand stays set, so each of the five flushes adds a sprite call.
    for (uint8_t mode : sequence) {
        state.drawCall.vertexTestZ = mode;
        state.drawCall.triangleCount = 2;
        state.flush();
    }
    EXPECT_EQ(work.vertexTestZCount, 12u);
    EXPECT_EQ(pair.gameCallCount, 6u);
    EXPECT_EQ(state.spriteCallCount, 6u);
}

TEST_F(StateFixture, ReturnStackIsLastInFirstOutAndCapped) {
    DisplayList lists[3];
    for (DisplayList& dl : lists) EXPECT_TRUE(state.pushReturnAddress(&dl));
    EXPECT_EQ(state.popReturnAddress(), &lists[2]);
    EXPECT_EQ(state.popReturnAddress(), &lists[1]);
    EXPECT_EQ(state.popReturnAddress(), &lists[0]);
    EXPECT_EQ(state.popReturnAddress(), nullptr);

    testing::internal::CaptureStderr();
    // The stack fills to MaxReturnDepth, 1024 per the message below.
    for (uint32_t i = 0; i < State::MaxReturnDepth; i++) ASSERT_TRUE(state.pushReturnAddress(&lists[0]));
    EXPECT_FALSE(state.pushReturnAddress(&lists[1]));
    // The second failed push prints nothing more, so the captured text holds the message once.
    EXPECT_FALSE(state.pushReturnAddress(&lists[1]));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list return stack is full at 1024 entries; further calls do not return.\n");
    EXPECT_EQ(state.returnDepth(), State::MaxReturnDepth);
    state.clearReturnAddresses();
    EXPECT_EQ(state.popReturnAddress(), nullptr);
}

TEST_F(StateFixture, ResetMarksEveryAttributeAndKeepsRDRAMBounds) {
    state.drawCall.fillColor = 7;
    state.drawStatus.reset();
    state.reset();
    EXPECT_EQ(state.drawCall.fillColor, 0u);
    EXPECT_EQ(state.drawStatus.changed, 0x0FFFFFFFu);
    EXPECT_TRUE(state.rdramCheckPending);
    EXPECT_TRUE(state.inRDRAM(memory.data(), 4096));
    // 4088 + 8 ends exactly at 4096 and passes; 4092 + 8 runs 4 bytes past the end and fails, as
    // does starting 8 bytes before the buffer.
    EXPECT_TRUE(state.inRDRAM(memory.data() + 4088, 8));
    EXPECT_FALSE(state.inRDRAM(memory.data() + 4092, 8));
    EXPECT_FALSE(state.inRDRAM(memory.data() - 8, 8));
}

TEST(VeskServices, WorkerExecutionEndsExecutesAndWaitsAtScopeExit) {
    test::CallLog log;
    test::FakeRenderWorker worker(log);
    {
        // begin runs on construction; end, execute and wait run in that order when the scope
        // closes.
        RenderWorkerExecution execution(&worker);
        log.add("record");
    }
    const std::vector<std::string> expected = {"worker.begin", "record", "worker.end", "worker.execute", "worker.wait"};
    EXPECT_EQ(log.calls, expected);
}
