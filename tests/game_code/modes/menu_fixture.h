#pragma once
// What the menus' tests share over the mode fixture: the buttons, objects
// with a task at fixed places, and their frame, flags and task state.

#include "mode_fixture.h"

namespace quellmar::test {

namespace menu_buttons {
inline constexpr uint16_t up = 0x1000, down = 0x4000, left = 0x8000, right = 0x2000, start = 0x800;
} // namespace menu_buttons

class MenuFixture : public ModeFixture {
protected:
    // Object n of the test with its one task.
    uint32_t object(uint32_t n) {
        const uint32_t o = fixture_objects + kernel::game_object::size * n;
        set(o, kernel::game_object::current_task, fixture_tasks + kernel::object_task::size * n);
        set(fixture_tasks + kernel::object_task::size * n, kernel::object_task::flags, 1);
        return o;
    }
    uint32_t task_of(uint32_t o) { return field(o, kernel::game_object::current_task); }
    int16_t frame(uint32_t o) { return field(o, kernel::game_object::timer); }
    bool hidden(uint32_t o) { return (field(o, kernel::game_object::flags) & 0x4) != 0; }
    bool deleted(uint32_t o) { return (field(o, kernel::game_object::flags) & 0x10) != 0; }
    bool finished(uint32_t o) { return (field(task_of(o), kernel::object_task::flags) & 0x80) != 0; }
};

} // namespace quellmar::test
