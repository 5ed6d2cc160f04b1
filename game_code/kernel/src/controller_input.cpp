// Turning one controller into a player's record in the game's button layout:
// the N64 buttons through four tables of the game's data, the stick as the four
// directions, the player's button map, the facing mirror and the press rule.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint16_t button_up = 0x1000;
constexpr uint16_t button_right = 0x2000;
constexpr uint16_t button_down = 0x4000;
constexpr uint16_t button_left = 0x8000;
constexpr uint16_t directions = 0xF000;
constexpr int32_t stick_threshold = 40;
// Reported on every frame they are held; the others only when newly pressed.
constexpr uint16_t repeating_buttons = 0xF622;

uint32_t record_of(uint32_t player) { return controller_records.address + player * controller_record::size; }

uint32_t button_map_entry(uint32_t player, uint32_t bit) { return button_maps.address + player * 16 + bit * 2; }

} // namespace

// Stores a0 into its argument slot and returns.
extern "C" void func_800249A4(uint8_t* rdram, morvex_context* ctx) { write_u32(rdram, stack_pointer(ctx), a0(ctx)); }

extern "C" void remap_buttons(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t state = a1(ctx) & 0xFFFF;
    uint32_t result = state & 0xFF00;
    for (uint32_t bit = 0; bit < 8; bit++) {
        if ((state & (1u << bit)) != 0) {
            result |= read_u16(rdram, button_map_entry(player, bit));
        }
    }
    return_u32(ctx, result);
}

extern "C" void init_button_map(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    for (uint32_t bit = 0; bit < 8; bit++) {
        write_u16(rdram, button_map_entry(player, bit), static_cast<uint16_t>(1u << bit));
    }
}

extern "C" void input_init(uint8_t* rdram, morvex_context*) {
    for (uint32_t player = 0; player < 2; player++) {
        const uint32_t record = record_of(player);
        write(rdram, record, controller_record::pressed, 0);
        write(rdram, record, controller_record::held, 0);
        write(rdram, record, controller_record::changed, 0);
        write(rdram, record, controller_record::mirror, 0);
        write(rdram, record, controller_record::enabled, 1);
        write(rdram, record, controller_record::remap, 1);
        write(rdram, record, controller_record::stick_off, 0);
    }
}

extern "C" void process_player_input(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t record = record_of(player);
    const uint32_t pad = read(rdram, controller_pointers[player]);
    const uint32_t buttons = read_u16(rdram, pad);

    uint16_t mapped = static_cast<uint16_t>(read_u32(rdram, c_button_table.address + 4 * (buttons & 0xF)) |
                                            read_u32(rdram, shoulder_table.address + 4 * ((buttons >> 4) & 0xF)) |
                                            read_u32(rdram, pad_table.address + 4 * ((buttons >> 8) & 0xF)) |
                                            read_u32(rdram, face_table.address + 4 * (buttons >> 12)));
    if (read(rdram, record, controller_record::stick_off) == 0 && (mapped & directions) == 0) {
        const int32_t x = read_s8(rdram, pad + 2);
        const int32_t y = read_s8(rdram, pad + 3);
        if (x > stick_threshold) mapped |= button_right;
        if (x < -stick_threshold) mapped |= button_left;
        if (y > stick_threshold) mapped |= button_up;
        if (y < -stick_threshold) mapped |= button_down;
    }
    write(rdram, record, controller_record::mapped, mapped);

    uint16_t state = mapped;
    if (read(rdram, record, controller_record::remap) != 0) {
        state = static_cast<uint16_t>(call_game(rdram, ctx, remap_buttons, player, mapped));
    }
    if (read(rdram, record, controller_record::mirror) != 0) {
        state = static_cast<uint16_t>((state & 0x5FFF) | ((state & button_left) ? button_right : 0) |
                                      ((state & button_right) ? button_left : 0));
    }

    // While the changed byte stays set the reference keeps only the buttons held
    // in every frame since, so a press is reported until a consumer clears it.
    const uint16_t old = read(rdram, record, controller_record::held);
    const bool changed = read(rdram, record, controller_record::changed) != 0;
    const uint16_t reference =
        changed ? static_cast<uint16_t>(old & read(rdram, record, controller_record::reference)) : old;
    write(rdram, record, controller_record::reference, reference);
    write(rdram, record, controller_record::pressed,
          static_cast<uint16_t>(state & (repeating_buttons | static_cast<uint16_t>(~reference))));
    if (state != old || ((state & 0xE020) != 0 && (state & 0xD0) == 0)) {
        write(rdram, record, controller_record::changed, 1);
    }
    write(rdram, record, controller_record::held, state);
}
