// gtStateSetOthermode: one field of a Turbo3D set-other-modes command (w0, w1).

#include <array>

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_sdk/functions.h"

using namespace quellmar;

namespace {

struct OthermodeField {
    uint32_t shift;
    uint32_t length;
};

// Modes 1..3 are fields of w1 (alpha compare, z source, render mode), modes
// 4..14 fields of w0 (dithers, combine key, texture state, cycle type, pipeline).
constexpr std::array<OthermodeField, 15> othermode_fields = {{
    {0, 0},
    {0, 2},
    {2, 1},
    {3, 29},
    {4, 2},
    {6, 2},
    {8, 1},
    {9, 3},
    {12, 2},
    {14, 2},
    {16, 1},
    {17, 2},
    {19, 1},
    {20, 2},
    {23, 1},
}};

constexpr uint32_t set_other_modes = 0xEF000000u;

} // namespace

extern "C" void gtStateSetOthermode(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t command = a0(ctx);
    const uint32_t mode = a1(ctx);
    const uint32_t value = a2(ctx);
    if (mode == 0) {
        write_u32(rdram, command, set_other_modes);
        write_u32(rdram, command + 4, value);
    } else if (mode < othermode_fields.size()) {
        const OthermodeField field = othermode_fields[mode];
        const uint32_t mask = ((1u << field.length) - 1u) << field.shift;
        const uint32_t word = mode <= 3 ? command + 4 : command;
        write_u32(rdram, word, (read_u32(rdram, word) & ~mask) | value);
    }
    // Modes above 14 name no field; the command still gets its opcode.
    write_u32(rdram, command, (read_u32(rdram, command) & 0x00FFFFFFu) | set_other_modes);
}
