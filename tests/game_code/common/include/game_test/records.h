#pragma once
// Builders for the game's records in a test's RDRAM, at the addresses and in
// the layouts the game uses (the game itself takes these from its ROM data).

#include <array>
#include <cstdint>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

// One row of the mode table.
struct ModeEntry {
    uint32_t runner = 0;
    std::array<uint8_t, 3> clear_colour{};
    std::array<uint8_t, 3> fog_colour{};
    int16_t fog_min = 0;
    int16_t fog_max = 0;
};
void write_mode_entry(morvex::test::Rdram& memory, uint16_t mode, const ModeEntry& entry);

// One controller's data as the SDK's read leaves it (the game's pad array).
void write_pad(morvex::test::Rdram& memory, uint32_t port, uint16_t buttons, int8_t stick_x = 0, int8_t stick_y = 0);

// Mapping tables that keep every N64 button bit where it is. The game's four
// tables lie back to back, so the middle two hold fewer than 16 entries.
void write_identity_button_tables(morvex::test::Rdram& memory);

// An RSP task record: type and the data pointer and size, the other words a
// recognisable pattern.
void write_os_task(morvex::test::Rdram& memory, uint32_t address, uint32_t type, uint32_t data_ptr = 0,
                   uint32_t data_size = 0);

} // namespace quellmar::test
