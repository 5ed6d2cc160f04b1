#pragma once
// A mode's object framework on synthetic RDRAM: the game heap at its standard
// place, the task, object and model pools set up, a graphics buffer open, and
// the functions of other units recorded by stand-ins.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_test/callee_fakes.h"
#include "game_test/game_fixture.h"
#include "game_test/guest_callbacks.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

class ObjectFixture : public GameFixture {
protected:
    void SetUp() override;

    // A worker object (flags 8) with `update` as its callback.
    uint32_t worker(uint32_t update, int16_t priority = 0x1000);
    // The objects of the object list, head first.
    std::vector<uint32_t> objects();
    // Points the frame's cursors at the empty lists of the graphics buffer of
    // framebuffer index `index` (as render_frame does).
    void open_frame(uint16_t index = 0);
    // The Turbo3D objects between a list's start and its cursor, four words each.
    std::vector<std::vector<uint32_t>> objects_in(uint32_t list_offset, Global<uint32_t> cursor);
    // The two-word commands between a list's start and its cursor.
    std::vector<std::pair<uint32_t, uint32_t>> commands_in(uint32_t list_offset, Global<uint32_t> cursor);
    uint32_t buffer();
};

} // namespace quellmar::test
