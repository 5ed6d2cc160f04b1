/*
 * Checks task_execute, which runs one object's task list for a frame, along with task_add,
 * task_get, task_clear and task_end. The fixture takes a worker and its first task. run_frames
 * bumps a local frame number and calls task_execute once per frame, and callbacks made by noting
 * record their name and frame, so each expectation reads as which state ran when. Flag bits are
 * set by hand to cover delays and freezing, frame, timer and double-bit waits, finished states and
 * pushed states with their depth.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

class ObjectTasks : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        object = worker(0x80001000u);
        task = field(object, game_object::first_task);
    }
    // A callback that notes the frame it ran in, under a name.
    uint32_t noting(const std::string& name) {
        return test::guest_callback(
            [this, name](uint8_t*, morvex_context*) { ran.push_back(name + "@" + std::to_string(frame)); });
    }
    void run_frames(int count) {
        for (int i = 0; i < count; i++) {
            // The frame number rises before the call, so the first run is frame 1.
            frame++;
            call(task_execute, {object});
        }
    }
    void set_task(uint32_t t, uint32_t flags, uint32_t callback, int16_t delay) {
        set(t, object_task::flags, flags);
        set(t, object_task::callback, callback);
        set(t, object_task::delay, delay);
    }

    uint32_t object = 0;
    uint32_t task = 0;
    int frame = 0;
    std::vector<std::string> ran;
};

TEST_F(ObjectTasks, DelaysCountDownBeforeTheCallbackRunsAndFreezingStopsBoth) {
    set_task(task, 1, noting("a"), 3);
    memory.set_u8(task_freeze.address, 1);
    run_frames(5);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(field(task, object_task::delay), 3) << "no delay counts down while frozen";
    memory.set_u8(task_freeze.address, 0);
    frame = 0;
    // Unfrozen, delay 3 is spent on frames 1 to 3, and the callback then runs every frame, hence 4
    // and 5.
    run_frames(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@4", "a@5"})) << "delay 3 runs on the fourth frame";

    ran.clear();
    // A delay of -1 never counts down to a run.
    set_task(task, 1, noting("idle"), -1);
    run_frames(3);
    EXPECT_TRUE(ran.empty());
    set_task(task, 0, noting("inactive"), 0);
    run_frames(1);
    EXPECT_TRUE(ran.empty()) << "without the active bit nothing runs";
}

TEST_F(ObjectTasks, AFrameCounterWaitEndsOnceTheCounterPassesTheWakeTime) {
    struct Case {
        int16_t wake;
        uint32_t counter;
        bool ends;
    };
    const Case cases[] = {{100, 100, false},     {100, 101, true}, {100, 0x10065, true} /* low 16 bits 101 */,
                          {100, 0x10064, false}, {-1, 0, true},    {-2, 0xFFFF, true}};
    // The cases fit a signed comparison of the counter's low 16 bits with wake: 0x10065 gives 101
    // > 100, 0xFFFF reads as -1 > -2, and 0 > -1. Equal values keep waiting.
    for (const Case& c : cases) {
        ran.clear();
        // When the 0x8 wait ends, the pending flags, callback and delay 0 are installed and the
        // callback runs in the same call, so one frame shows the result.
        set_task(task, 0x8, noting("asleep"), -1);
        set(task, object_task::wake, c.wake);
        set(task, object_task::pending_flags, 1);
        set(task, object_task::pending_callback, noting("awake"));
        set(task, object_task::pending_delay, 0);
        memory.set_u32(frame_counter.address, c.counter);
        run_frames(1);
        EXPECT_EQ(ran.size(), c.ends ? 1u : 0u) << c.wake << " " << c.counter;
    }
}

TEST_F(ObjectTasks, TimerAndDoubleBitWaits) {
    set_task(task, 0x4, 0, -1);
    set(task, object_task::wake, 10);
    set(task, object_task::pending_flags, 1);
    set(task, object_task::pending_callback, noting("timer"));
    set(object, game_object::timer, 9);
    run_frames(1);
    set(object, game_object::timer, 10);
    run_frames(1);
    EXPECT_EQ(ran, std::vector<std::string>{"timer@2"});

    ran.clear();
    set_task(task, 0x10, 0, -1);
    set(task, object_task::pending_callback, noting("both"));
    run_frames(1);
    set(task, object_task::flags, 0x30);
    run_frames(1);
    EXPECT_EQ(ran, std::vector<std::string>{"both@4"});
}

TEST_F(ObjectTasks, AFinishedTaskIdlesAndIsLookedAtAgainInTheSameTurn) {
    // Finished at depth 0 with a frame wait that has already ended: the turn
    // makes it idle, looks again, and the wait's pending state runs at once.
    set_task(task, 0x80 | 0x8, 0, 0);
    set(task, object_task::wake, -1);
    set(task, object_task::pending_flags, 0x8);
    set(task, object_task::pending_callback, 0);
    set(task, object_task::pending_delay, 0);
    memory.set_u32(frame_counter.address, 0);
    run_frames(1);
    EXPECT_EQ(field(task, object_task::flags), 0x8u);
    EXPECT_EQ(field(task, object_task::delay), 0) << "the pending delay was installed after going idle";

    // With no wait to take up, finishing at depth 0 only idles the task: 0x80 goes, the delay
    // becomes -1 and the callback is not called.
    set_task(task, 0x81, noting("x"), 0);
    run_frames(1);
    EXPECT_EQ(field(task, object_task::delay), -1);
    EXPECT_EQ(field(task, object_task::flags), 1u) << "the finished bit is cleared";
    EXPECT_TRUE(ran.empty());
}

TEST_F(ObjectTasks, AWaitThatPushesIsRestoredExactlyWhenItsStateFinishes) {
    const uint32_t outer = noting("outer");
    set_task(task, 0x1 | 0x8, outer, -1);
    set(task, object_task::wake, -1);
    set(task, object_task::pending_flags, 0x40 | 0x1);
    set(task, object_task::pending_callback, noting("inner"));
    set(task, object_task::pending_delay, 2);
    memory.set_u32(frame_counter.address, 0);
    run_frames(1);
    EXPECT_EQ(field(task, object_task::depth), 1u);
    EXPECT_EQ(field(task, object_task::delay), 1) << "the pushed state's delay counts from the pending one";
    run_frames(2);
    // Delay 1 reaches 0 on frame 2, so inner first runs on frame 3.
    EXPECT_EQ(ran, std::vector<std::string>{"inner@3"});
    set(task, object_task::flags, field(task, object_task::flags) | 0x80);
    // Finishing the pushed state pops to depth 0 and restores flags 0x9, outer and delay -1, so
    // outer does not run this frame.
    run_frames(1);
    EXPECT_EQ(field(task, object_task::depth), 0u);
    EXPECT_EQ(field(task, object_task::flags), 0x9u);
    EXPECT_EQ(field(task, object_task::callback), outer);
    EXPECT_EQ(field(task, object_task::delay), -1);
}

TEST_F(ObjectTasks, AddedTasksGoLastWithTheNextIdAndRunInTheirObjectsTurn) {
    uint32_t added = 0;
    const uint32_t adder = test::guest_callback([&](uint8_t*, morvex_context* c) {
        // The guard adds a single task, although adder runs every frame at delay 0.
        if (added == 0) {
            added = test::call_guest(rdram(), c, task_add, {object, noting("added"), 0xFFFF8001u});
        }
    });
    set_task(task, 1, adder, 0);
    const uint32_t second = call(task_add, {object, noting("second"), 1});
    EXPECT_EQ(field(second, object_task::id), 1);
    run_frames(1);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(field(added, object_task::id), 2);
    EXPECT_EQ(field(second, object_task::next), added);
    EXPECT_EQ(field(added, object_task::flags), 0xFFFF8001u) << "the flags are stored sign-extended";
    // Tasks run in list order within a turn, so a task added by an earlier task's callback still
    // runs in frame 1.
    EXPECT_EQ(ran, (std::vector<std::string>{"second@1", "added@1"}));
    // Looks up by id starting from the first task; an id with no task, or a start of 0, gives 0.
    EXPECT_EQ(call(task_get, {task, 2}), added);
    EXPECT_EQ(call(task_get, {task, 7}), 0u);
    EXPECT_EQ(call(task_get, {0, 0}), 0u);

    const uint32_t free_before = field(task_pool.address, pool_descriptor::free_count);
    call(task_clear, {task});
    EXPECT_EQ(field(task_pool.address, pool_descriptor::free_count), free_before + 3);
    EXPECT_EQ(
        word(field(task_pool.address, pool_descriptor::stack) + 4 * field(task_pool.address, pool_descriptor::top)),
        added)
        << "the list's last task is on top";
}

TEST_F(ObjectTasks, EndingFinishesTheTaskBeingRun) {
    const uint32_t second = call(task_add, {object, 0, 1});
    set(object, game_object::current_task, second);
    // task_end marks the object's current_task, here second, by adding 0x80 to its flags 1; the
    // first task keeps its flags.
    call(task_end, {object});
    EXPECT_EQ(field(second, object_task::flags), 0x81u);
    EXPECT_EQ(field(task, object_task::flags), 1u);
}

} // namespace
} // namespace quellmar
