/*
 * Exercises the shared event state behind the OS-style calls. The tests cover which event ids
 * osSetEventMesg records, how special features edit the pending control word, when the current
 * framebuffer catches up with the next one, and which ranges osVirtualToPhysical strips. Every
 * test uses the single event_state(), so values left by one test stay visible to the next.
 */
#include <gtest/gtest.h>

#include "event_state.h"
#include "morvex_test/guest_memory.h"
#include "tessavarine/events.h"

namespace tessavarine {
namespace {

TEST(EventState, SetEventMesgRegistersOnlySpSiAiAndDp) {
    EventState& state = event_state();
    for (uint32_t event : {4u, 5u, 6u, 9u, 7u, 8u, 0u, 10u}) {
        // Each queue address encodes its event id, so a slot filled by the wrong event shows up
        // directly.
        osSetEventMesg(nullptr, event, 0x80100000u + event, event);
    }
    EXPECT_EQ(state.sp.mq, 0x80100004u);
    EXPECT_EQ(state.si.mq, 0x80100005u);
    EXPECT_EQ(state.ai.mq, 0x80100006u);
    EXPECT_EQ(state.dp.mq, 0x80100009u);
    EXPECT_EQ(state.dp.msg, 9u);
    EXPECT_EQ(state.next().event.mq, 0u); // VI (7) goes through osViSetEvent
}

TEST(EventState, SpecialFeaturesEditTheNextControlWord) {
    morvex::test::Rdram rdram;
    // osViSetMode copies the word at offset 4 of the mode record into the next record's control.
    rdram.set_u32(0x80001004u, 0x0000331Eu); // the mode's ctrl word
    osViSetMode(rdram.base(), 0x80001000u);
    EXPECT_EQ(event_state().next().control, 0x331Eu);
    osViSetSpecialFeatures(nullptr, 0x40);
    // 0x40 sets 0x10000 and clears 0x300, so 0x331E becomes 0x1301E; 0x80 undoes both.
    EXPECT_EQ(event_state().next().control, 0x1301Eu);
    osViSetSpecialFeatures(nullptr, 0x80);
    EXPECT_EQ(event_state().next().control, 0x331Eu);
    const std::pair<uint32_t, uint32_t> bits[] = {{0x01, 0x8}, {0x04, 0x4}, {0x10, 0x10}};
    // Each feature bit sets one control bit from zero, and the next feature bit clears it again;
    // for example, 0x01 sets 0x8 and 0x02 clears it.
    for (const auto& [set, bit] : bits) {
        event_state().next().control = 0;
        osViSetSpecialFeatures(nullptr, set);
        EXPECT_EQ(event_state().next().control, bit);
        osViSetSpecialFeatures(nullptr, set << 1);
        EXPECT_EQ(event_state().next().control, 0u);
    }
}

TEST(EventState, FramebufferGettersReadTheNextAndCurrentRecords) {
    osViSwapBuffer(nullptr, 0x80200000u);
    EXPECT_EQ(osViGetNextFramebuffer(), 0x80200000u);
    // Only the next record changes until the snapshot is rebuilt.
    EXPECT_NE(osViGetCurrentFramebuffer(), 0x80200000u);
    {
        // rebuild_snapshot_and_latch is called with the state's mutex held.
        std::lock_guard lock(event_state().mutex);
        rebuild_snapshot_and_latch(event_state());
    }
    EXPECT_EQ(osViGetCurrentFramebuffer(), 0x80200000u);
    EXPECT_EQ(osViGetNextFramebuffer(), 0x80200000u);
}

TEST(EventState, VirtualToPhysicalStripsOnlyTheUnmappedSegments) {
    // Addresses from 0x80000000 to 0xBFFFFFFF lose their top three bits, so 0xBFFFFFFF becomes
    // 0x1FFFFFFF; addresses outside that range pass through unchanged.
    const std::pair<uint32_t, uint32_t> rows[] = {{0x80001000u, 0x00001000u}, {0xA0001000u, 0x00001000u},
                                                  {0xBFFFFFFFu, 0x1FFFFFFFu}, {0xC0001000u, 0xC0001000u},
                                                  {0x7FFFFFFFu, 0x7FFFFFFFu}, {0x00400000u, 0x00400000u}};
    for (const auto& [in, out] : rows) {
        EXPECT_EQ(osVirtualToPhysical(in), out) << std::hex << in;
    }
}

} // namespace
} // namespace tessavarine
