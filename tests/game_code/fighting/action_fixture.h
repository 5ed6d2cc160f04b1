/*
 * Builds on FighterFixture for action tests: SetUp runs the fighter setup, installs the math
 * tables, calls func_80012490, caches both players' records and objects, and gives both characters
 * three identical combat states (frames 2 to 10, active 4 to 6). The helpers then read and write
 * that state task, yaw and state flags.
 */
#pragma once
// Two fighters for the actions and transition functions: the real angle and
// rotation math on the game's tables, the running task being the state task,
// and the forced moves recorded with the transition-logging lock they saw.

#include <string>
#include <vector>

#include "../models/math_fixture.h"
#include "fighter_fixture.h"

namespace quellmar::test {

class ActionFixture : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        install_math_tables(memory);
        call(func_80012490);
        p = fighter[0].p;
        q = fighter[1].p;
        o = fighter[0].object;
        victim = fighter[1].object;
        task = fighter[0].state_task();
        set(o, kernel::game_object::current_task, task);
        // Tests call SetUp again inside loops, so the lock log is cleared each time.
        locks.clear();
        // Each player_force_move call records transition_lock as it was at that call, so a test
        // can check that the lock was held across the move.
        callee_fakes().on("player_force_move", [this](uint8_t*, morvex_context*) {
            locks.push_back(static_cast<int16_t>(memory.u16(fighting::transition_lock.address)));
        });
        for (uint32_t i = 0; i < 2; i++) {
            CharacterData d;
            d.states.assign(3, CombatState{.first = 2, .last = 10, .active_first = 4, .active_last = 6});
            install(i, d);
        }
    }
    // Sets the flags of combat state index of the given player's character data.
    void state_flags_of_state(uint32_t player, int32_t index, uint32_t flags) {
        memory.set_u32(state_of(player, index) + fighting::combat_state_record::flags.offset, flags);
    }
    // angles[1] is the yaw.
    int16_t yaw(uint32_t object) { return field(object, kernel::game_object::angles[1]); }
    void set_yaw(uint32_t object, int32_t value) {
        set(object, kernel::game_object::angles[1], static_cast<int16_t>(value));
    }
    uint32_t task_flags() { return field(task, kernel::object_task::flags); }
    uint32_t task_callback() { return field(task, kernel::object_task::callback); }
    int16_t task_delay() { return field(task, kernel::object_task::delay); }
    // Makes the named function return value on every later call, replacing any earlier handler.
    void returns(const char* name, uint32_t value) {
        callee_fakes().on(name, [value](uint8_t*, morvex_context* c) { morvex::return_u32(c, value); });
    }

    uint32_t p = 0, q = 0, o = 0, victim = 0, task = 0;
    std::vector<int16_t> locks;
};

inline std::string call_text(const char* name, std::vector<uint32_t> args) {
    return FakeCall{name, std::move(args)}.text();
}

} // namespace quellmar::test
