// Screen updates from VI registers into a recording present queue, the paused
// repeat, CPU writes into the shown framebuffer, the RDRAM check at the start
// of a workload, the MI interrupt bits and the ids stamped on workloads and
// presents.

#include <filesystem>
#include <fstream>

#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

constexpr uint32_t Shown = 0x80000;
constexpr uint32_t FrameBytes = 320 * 240 * 2;

// A 320 x 240 image at `address` with pixel type `type` (2: 16-bit, 3: 32-bit;
// 1 is not shown as RGB).
VI viShowing(uint32_t address, uint32_t type = 2) {
    VI vi;
    vi.status = type;
    vi.width = 320;
    vi.origin = address;
    vi.hStart = (0x6C << 16) | 0x2EC;
    vi.xScale = 0x200;
    vi.vStart = (0x25 << 16) | 0x1FF;
    vi.yScale = 0x400;
    return vi;
}

VI hidden() {
    VI vi = viShowing(Shown);
    vi.hStart = 0;
    return vi;
}

uint32_t checkInterruptsCalls = 0;
void countCheckInterrupts() { checkInterruptsCalls++; }

struct Screen : test::FamilyFixture {
    Screen() {
        use(GBIUCode::F3D);
        for (uint32_t i = 0; i < FrameBytes; i++) memory[Shown + i] = uint8_t(i * 7);
    }

    uint32_t presented() const {
        return uint32_t(std::count(services.presents.log.calls.begin(), services.presents.log.calls.end(),
                                   "advanceToNextPresent"));
    }
    Present& lastPresent() { return services.presents.presentAt(services.presents.previousWriteCursor()); }
};

} // namespace

TEST_F(Screen, VISequencesPresentOnlyWhatChanged) {
    const VI shown = viShowing(Shown);
    ASSERT_EQ(shown.fbAddress(), Shown - 640);
    const VI at = viShowing(Shown + 640);
    ASSERT_EQ(at.fbAddress(), Shown);
    ASSERT_EQ(at.fbSize(), (hlsl::uint2{320, 240}));

    // A new VI presents, with the shown bytes copied, and starts a history entry.
    state.updateScreen(at, false);
    EXPECT_EQ(presented(), 1u);
    EXPECT_EQ(lastPresent().vi, at);
    EXPECT_EQ(lastPresent().presentId, 1u);
    ASSERT_EQ(lastPresent().storage.size(), FrameBytes);
    EXPECT_EQ(lastPresent().storage[3], memory[Shown + 3]);
    EXPECT_EQ(state.viHistory.top().vi, at);
    EXPECT_EQ(state.viHistory.top().fbWidth, 320u);
    EXPECT_EQ(state.viHistory.factors[state.viHistory.factorIndex], 1u);

    // The same registers over the same bytes present nothing and count.
    state.updateScreen(at, false);
    state.updateScreen(at, false);
    EXPECT_EQ(presented(), 1u);
    EXPECT_EQ(state.viUpdateCount, 2u);

    // The game redrew: the bytes changed under the same registers.
    memory[Shown + 100] ^= 0xFF;
    state.updateScreen(at, false);
    EXPECT_EQ(presented(), 2u);
    EXPECT_EQ(state.viHistory.factors[state.viHistory.factorIndex], 3u);
    EXPECT_EQ(state.viUpdateCount, 0u);

    // A hidden VI that differs presents, but enters no history.
    const VIHistory before = state.viHistory;
    state.updateScreen(hidden(), false);
    EXPECT_EQ(presented(), 3u);
    EXPECT_EQ(state.viHistory.top().vi, at);
    EXPECT_EQ(state.viHistory.entryIndex, before.entryIndex);
    EXPECT_TRUE(lastPresent().storage.empty());

    // Three equal factors give the logical rate: a redraw every third VI is 20 Hz
    // (the first redraw after the VI change counts from it).
    for (int i = 0; i < 4; i++) {
        state.updateScreen(at, false);
        state.updateScreen(at, false);
        memory[Shown + 200 + i] ^= 0xFF;
        state.updateScreen(at, false);
    }
    EXPECT_EQ(state.viHistory.logicalRateFromFactors(), 20u);

    // Forced: presented whatever changed.
    const uint32_t count = presented();
    state.updateScreen(at, true);
    EXPECT_EQ(presented(), count + 1);
}

TEST_F(Screen, EightBitImagesPresentOnlyOnAChangeOfRegisters) {
    const VI eightBit = viShowing(Shown + 320, 1);
    state.updateScreen(eightBit, false);
    const uint32_t first = presented();
    memory[Shown + 5] ^= 0xFF;
    state.updateScreen(eightBit, false);
    EXPECT_EQ(presented(), first);
    EXPECT_TRUE(lastPresent().storage.empty());
}

TEST_F(Screen, PresentEarlyLeavesPresentingToTheFullSync) {
    configuration.presentation = 2;
    const VI at = viShowing(Shown + 640);
    state.updateScreen(at, false);
    EXPECT_EQ(presented(), 0u);
    EXPECT_EQ(state.viHistory.top().vi, at);

    // The full sync presents the last pair whose image the VI shows.
    rdp.setColorImage(0, 2, 320, Shown);
    rdp.setDepthImage(0xB0000);
    rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
    rdp.setOtherMode(0x00300000, 0);
    rdp.fillRect(0, 0, 319 << 2, 239 << 2);
    run({command(0xE9000000, 0), end()});
    EXPECT_EQ(presented(), 1u);
    EXPECT_EQ(lastPresent().vi, at);
    // The present carries the workload handed over just before.
    EXPECT_EQ(lastPresent().workloadId, 1u);

    // With the F3 switch, presents come from RDRAM again.
    services.presents.fromRDRAM = true;
    state.updateScreen(viShowing(Shown + 1280), false);
    EXPECT_EQ(presented(), 2u);
}

TEST_F(Screen, ACPUWriteIntoTheShownFramebufferBecomesAChange) {
    FramebufferRecord& fb = framebuffers.add(Shown, 2, 320, 240, 1);
    fb.ramBytes = FrameBytes;
    const VI at = viShowing(Shown + 640);
    state.updateScreen(at, false);
    ASSERT_EQ(lastPresent().fbOperations.size(), 1u);
    EXPECT_EQ(lastPresent().fbOperations[0].type, FramebufferOperation::Type::WriteChanges);
    EXPECT_NE(fb.ramHash, 0u);
    const std::vector<std::string> calls = {"uploadRAM 524288 0", "performOperations 1"};
    EXPECT_EQ(framebuffers.log.calls, calls);
    EXPECT_EQ(services.order.calls.front(), "worker.begin");

    // Unchanged bytes upload nothing and keep presenting nothing.
    framebuffers.log.calls.clear();
    state.updateScreen(at, false);
    EXPECT_TRUE(framebuffers.log.calls.empty());

    // An upload that makes no change leaves the present without operations.
    framebuffers.uploadNothing = true;
    memory[Shown + 9] ^= 0xFF;
    state.updateScreen(at, false);
    EXPECT_TRUE(lastPresent().fbOperations.empty());
}

TEST_F(Screen, WhilePausedTheLastWorkAndPresentAreRepeated) {
    State::External external = services.external(&interpreter, true);
    state.setup(external);
    test::FakeDeveloperTools& tools = services.tools;
    tools.pause = true;
    tools.viewedIndex = 2;
    tools.viewedAddress = 0x12340;
    state.updateScreen(viShowing(Shown + 640), false);
    EXPECT_EQ(presented(), 0u);
    const std::vector<std::string> workloadCalls = {"waitForWorkloadId 0", "waitForIdle", "repeatLastWorkload"};
    EXPECT_EQ(queue.log.calls, workloadCalls);
    const std::vector<std::string> presentCalls = {"waitForPresentId 0", "waitForIdle", "repeatLastPresent"};
    EXPECT_EQ(services.presents.log.calls, presentCalls);
    test::FakeWorkload& repeated = queue.slots[queue.previousWriteCursor()];
    EXPECT_TRUE(repeated.repeat);
    EXPECT_EQ(repeated.workloadId, 1u);
    EXPECT_TRUE(lastPresent().repeat);
    EXPECT_TRUE(lastPresent().debuggerFramebufferEnabled);
    EXPECT_EQ(lastPresent().debuggerFramebufferAddress, 0x12340u);

    // The inspector resumes in developer mode: the update then goes on.
    configuration.developer = true;
    tools.resumeOnInspect = true;
    state.updateScreen(viShowing(Shown + 640), false);
    EXPECT_EQ(tools.inspections, 1u);
    EXPECT_EQ(presented(), 1u);
    EXPECT_FALSE(lastPresent().repeat);
}

TEST_F(Screen, InterruptsRaiseTheirBitsAndCallTheHost) {
    State interrupting({memory.data(), memory.size(), &miRegister, countCheckInterrupts});
    checkInterruptsCalls = 0;
    miRegister = 0x04;
    interrupting.dpInterrupt();
    EXPECT_EQ(miRegister, 0x24u);
    interrupting.spInterrupt();
    EXPECT_EQ(miRegister, 0x25u);
    EXPECT_EQ(checkInterruptsCalls, 2u);

    // The full-sync command raises DP after handing the workload over.
    miRegister = 0;
    run({command(0xE9000000, 0), end()});
    EXPECT_EQ(miRegister, 0x20u);
}

TEST_F(Screen, TheRDRAMCheckTurnsCPUWritesIntoPendingOperations) {
    FramebufferRecord& kept = framebuffers.add(Shown, 2, 320, 240, 1);
    kept.ramBytes = FrameBytes;
    FramebufferRecord& rewritten = framebuffers.add(0xC0000, 2, 64, 64, 1);
    rewritten.ramBytes = 64 * 64 * 2;
    framebuffers.discardAddresses = {0xC0000};
    state.rdramCheckPending = true;
    run({end()});
    const std::vector<std::string> calls = {"storeRAM 0", "checkRAM 1", "uploadRAM 524288 1", "uploadRAM 786432 1",
                                            "performDiscards 1"};
    EXPECT_EQ(framebuffers.log.calls, calls);
    EXPECT_EQ(state.pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(state.pendingDiscards, std::vector<uint32_t>{0xC0000});
    EXPECT_FALSE(state.rdramCheckPending);
    // Once per workload.
    framebuffers.log.calls.clear();
    run({end()});
    EXPECT_TRUE(framebuffers.log.calls.empty());

    // With no draw, the full sync still gives the pending work a pair of the
    // current images.
    rdp.setColorImage(0, 2, 320, 0x90000);
    const uint32_t slot = queue.cursor;
    run({command(0xE9000000, 0), end()});
    ASSERT_EQ(queue.slots[slot].pairCount, 1u);
    const FramebufferPair& pair = queue.slots[slot].pairs[0];
    EXPECT_EQ(pair.colorImage.address, 0x90000u);
    EXPECT_EQ(pair.startFbOperations.size(), 1u);
    EXPECT_EQ(pair.startFbDiscards, std::vector<uint32_t>{0xC0000});
    EXPECT_FALSE(state.hasFramebufferOperationsPending());
}

TEST_F(Screen, WorkloadAndPresentIdsAndTheDebuggerSettings) {
    state.setup(services.external(&interpreter, true));
    services.tools.camera.enabled = true;
    services.tools.renderer.drawCallLimit = 3;
    test::FakeWorkload& work = queue.slots[0];
    state.advanceWorkload(work, false);
    state.advancePresent(services.presents.slots[0], false);
    state.advanceWorkload(work, true);
    EXPECT_EQ(work.workloadId, 2u);
    EXPECT_EQ(work.presentId, 1u);
    EXPECT_TRUE(work.repeat);
    EXPECT_TRUE(work.debuggerCamera.enabled);
    EXPECT_EQ(work.debuggerRenderer.drawCallLimit, 3);
    EXPECT_EQ(services.presents.slots[0].workloadId, 1u);
    EXPECT_FALSE(services.presents.slots[0].debuggerFramebufferEnabled);
}

TEST_F(Screen, MultisamplingCodeFollowsTheTargets) {
    for (const auto& [samples, code] : {std::pair{1u, 0u}, {2u, 1u}, {4u, 2u}, {8u, 3u}, {3u, 3u}}) {
        services.renderer.samples = samples;
        state.updateMultisampling();
        EXPECT_EQ(state.renderFlagSampleCount, code) << samples;
    }
    EXPECT_EQ(services.order.calls.back(), "renderer.updateMultisampling");
}

TEST_F(Screen, TheRDRAMDumpWritesTheConsolesMemoryOrSaysItCannot) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vesk-dump-test";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(state.dumpRDRAM(folder / "rdram.bin"));
    EXPECT_EQ(std::filesystem::file_size(folder / "rdram.bin"), memory.size());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(state.dumpRDRAM(folder / "missing" / "rdram.bin"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to write the RDRAM dump"), std::string::npos);
    std::filesystem::remove_all(folder);
}
