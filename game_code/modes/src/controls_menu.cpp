// The controls screen (mode 2): each player's panel moves a cursor over eight
// rows (one per game button function) and an exit row; pressing a button on a
// row shows its glyph there, the row that showed that glyph takes the row's
// old one, and the player's button map follows both.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t cursor_rows = 9; // eight buttons and the exit
constexpr int32_t exit_row = 8;
constexpr int32_t first_glyph = 61;
constexpr int32_t highlight_shift = 9; // highlighted glyphs are 70..77
constexpr uint32_t map_entries_per_player = 8;

// The low-byte bits of the raw button word, in the order they are tested;
// the n-th shows glyph 61 + n.
constexpr uint8_t glyph_bits[] = {0x10, 0x80, 0x40, 0x20, 0x02, 0x08, 0x01, 0x04};

int32_t glyph_of(uint16_t buttons) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(glyph_bits)); i++) {
        if (buttons & glyph_bits[i]) {
            return first_glyph + i;
        }
    }
    return 0;
}

uint32_t panel_player(uint8_t* rdram, uint32_t panel) {
    return static_cast<uint32_t>(read(rdram, panel, controls_panel::player));
}

// The map entry of `player`'s physical button that `glyph` shows (normal or
// highlighted) produces the game button of `row`.
void map_glyph(uint8_t* rdram, uint32_t player, int32_t glyph, int32_t row) {
    const int32_t first = glyph >= first_glyph + highlight_shift ? first_glyph + highlight_shift : first_glyph;
    const int16_t slot = read(rdram, glyph_slots[static_cast<uint32_t>(glyph - first)]);
    const uint16_t button = static_cast<uint16_t>(read(rdram, row_buttons[static_cast<uint32_t>(row)]));
    write(rdram, kernel::button_maps[map_entries_per_player * player + static_cast<uint32_t>(slot)], button);
}

} // namespace

// controls_controller_update (panel): the panel's player's raw buttons, then
// the panel's own row.
extern "C" void controls_controller_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t panel = a0(ctx);
    const uint16_t buttons = read(rdram, controller_of(panel_player(rdram, panel)), controller_record::mapped);
    if (buttons == 0) {
        write(rdram, panel, menu_input::last_buttons, 0);
    } else {
        call_game(rdram, ctx, controls_handle_button_remap, panel, buttons);
    }
    call_game(rdram, ctx, controls_button_update, panel);
}

extern "C" void controls_handle_button_remap(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t panel = a0(ctx);
    const uint16_t buttons = static_cast<uint16_t>(a1(ctx));
    if (!take_buttons(rdram, panel, buttons)) {
        return;
    }
    const int32_t cursor = read(rdram, panel, controls_panel::cursor);
    if (buttons & (button_up | button_down)) {
        const int32_t step = (buttons & button_up) ? cursor_rows - 1 : 1;
        write(rdram, panel, controls_panel::cursor, (cursor + step) % cursor_rows);
        write(rdram, panel, controls_panel::pending_glyph, 0);
        write(rdram, panel, controls_panel::assigned_glyph, 0);
    } else if (const int32_t glyph = glyph_of(buttons); glyph != 0) {
        write(rdram, panel, controls_panel::pending_glyph, glyph);
    } else {
        return;
    }
    menu_sound(rdram, ctx, sound_move);
}

extern "C" void controls_button_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t row_element = a0(ctx);
    const uint32_t panel = read(rdram, row_element, controls_row::panel);
    const int32_t row = read(rdram, row_element, controls_row::row);
    const uint32_t player = panel_player(rdram, panel);
    const int32_t frame = frame_of(rdram, row_element);
    if (row == read(rdram, panel, controls_panel::cursor)) {
        if (frame >= first_glyph && frame <= first_glyph + 8) {
            set_frame(rdram, row_element, frame + highlight_shift);
        }
        const int32_t glyph = read(rdram, panel, controls_panel::pending_glyph);
        if (glyph == 0) {
            return;
        }
        write(rdram, panel, controls_panel::replaced_glyph, static_cast<int32_t>(frame_of(rdram, row_element)));
        set_frame(rdram, row_element, glyph);
        write(rdram, panel, controls_panel::pending_glyph, 0);
        write(rdram, panel, controls_panel::assigned_glyph, glyph);
        map_glyph(rdram, player, glyph, row);
        return;
    }
    if (frame >= first_glyph + highlight_shift && frame <= first_glyph + highlight_shift + 8) {
        set_frame(rdram, row_element, frame - highlight_shift);
    }
    if (frame_of(rdram, row_element) == read(rdram, panel, controls_panel::assigned_glyph)) {
        const int32_t replaced = read(rdram, panel, controls_panel::replaced_glyph);
        set_frame(rdram, row_element, replaced);
        map_glyph(rdram, player, replaced, row);
    }
}

// controls_exit_update: shown while a panel's cursor is on the exit row;
// that panel's start press alone returns to the options screen.
extern "C" void controls_exit_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t exit = a0(ctx);
    hide(rdram, exit);
    bool leaving = false;
    for (uint32_t side = 0; side < side_count; side++) {
        const uint32_t panel = read(rdram, exit, controls_exit::panels[side]);
        if (read(rdram, panel, controls_panel::cursor) != exit_row) {
            continue;
        }
        show(rdram, exit);
        if (buttons_of(rdram, side) == start_button) {
            leave_for(rdram, exit, options_screen_mode);
            leaving = true;
        }
    }
    if (leaving) {
        menu_sound(rdram, ctx, sound_confirm);
    }
}
