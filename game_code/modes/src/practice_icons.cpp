// Practice's row of twelve command icons: adding the icons of a button code
// (the live input display starts a new row after a pause of the hands),
// lighting them step by step as the trained fighter performs a move, and
// how a shown icon is drawn when the trainee's side is mirrored.

#include <algorithm>

#include "practice_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t idle_calls_for_new_row = 46; // two calls a frame: 23 frames without a button
constexpr uint32_t icon_frame_mirrors[][2] = {{49, 41}, {41, 49}};

uint32_t table_frame(uint8_t* rdram, uint32_t table, uint32_t index) {
    return read_u16(rdram, table + 4 * index + 2); // u32 entries read by their low half
}

// Lit icons show the frame after their saved one, so their parity differs.
bool lit(uint8_t* rdram, uint32_t icon) {
    return ((frame_of(rdram, icon) ^ read(rdram, icon, practice_icon::saved_frame)) & 1) != 0;
}

} // namespace

namespace quellmar::modes {

CodeIcons code_icons(uint8_t* rdram, uint16_t code) {
    const uint32_t direction = (code >> 12) & 0xF;
    const uint32_t first = code & 0xF;
    const uint32_t second = (code >> 4) & 0xF;
    return {{direction != 0 ? table_frame(rdram, practice_direction_icons.address, direction) : 0,
             first != 0 ? table_frame(rdram, practice_button_icons.address, first) : 0,
             second != 0 ? table_frame(rdram, practice_second_icons.address, second) : 0}};
}

} // namespace quellmar::modes

// func_8003360C(frame): one more icon; a full row moves one place left and
// reuses its last icon.
extern "C" void func_8003360C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t frame = a0(ctx);
    if (frame == 0) {
        return;
    }
    if (read(rdram, practice_idle_calls) < idle_calls_for_new_row) {
        write(rdram, practice_idle_calls, 0);
    } else {
        call_game(rdram, ctx, func_800335BC);
    }
    const uint16_t count = read(rdram, practice_icon_count);
    uint32_t icon;
    if (count < icon_slots) {
        icon = icon_at(rdram, count);
        write(rdram, practice_icon_count, static_cast<uint16_t>(count + 1));
    } else {
        for (uint32_t i = 0; i + 1 < icon_slots; i++) {
            const uint32_t next = icon_at(rdram, i + 1);
            set_frame(rdram, icon_at(rdram, i), frame_of(rdram, next));
            write(rdram, icon_at(rdram, i), practice_icon::saved_frame, read(rdram, next, practice_icon::saved_frame));
        }
        icon = icon_at(rdram, icon_slots - 1);
    }
    show(rdram, icon);
    set_frame(rdram, icon, static_cast<int32_t>(frame));
    write(rdram, icon, practice_icon::saved_frame, static_cast<int32_t>(frame));
}

// func_800336E4(code): the icons of a button code: direction, then the two
// buttons.
extern "C" void func_800336E4(uint8_t* rdram, morvex_context* ctx) {
    for (const uint32_t frame : code_icons(rdram, static_cast<uint16_t>(a0(ctx))).frames) {
        if (frame != 0) {
            call_game(rdram, ctx, func_8003360C, frame);
        }
    }
}

// func_800335BC: an empty row.
extern "C" void func_800335BC(uint8_t* rdram, morvex_context*) {
    for (uint32_t i = 0; i < icon_slots; i++) {
        hide(rdram, icon_at(rdram, i));
    }
    write(rdram, practice_icon_count, 0);
    write(rdram, practice_idle_calls, 0);
}

// func_8003355C: every icon deleted.
extern "C" void func_8003355C(uint8_t* rdram, morvex_context*) {
    for (uint32_t i = 0; i < icon_slots; i++) {
        delete_object(rdram, icon_at(rdram, i));
    }
}

// func_800338D0 (input display): the icons of each newly pressed button.
extern "C" void func_800338D0(uint8_t* rdram, morvex_context* ctx) {
    const uint16_t buttons = read(rdram, controller_of(trainee_side(rdram)), controller_record::mapped);
    const uint16_t pressed = static_cast<uint16_t>(buttons & ~read(rdram, practice_prev_buttons));
    write(rdram, practice_prev_buttons, buttons);
    if (buttons == 0) {
        write(rdram, practice_idle_calls, static_cast<uint16_t>(read(rdram, practice_idle_calls) + 1));
    }
    if (pressed != 0) {
        call_game(rdram, ctx, func_800336E4, pressed);
    }
}

// func_80033774(frame): lights the next icon and draws it at once. The row
// holds twelve: a further icon is not lit (the game would take the count
// word after the row for an icon).
extern "C" void func_80033774(uint8_t* rdram, morvex_context* ctx) {
    const uint16_t count = read(rdram, practice_icon_count);
    if (count >= icon_slots) {
        return;
    }
    const uint32_t icon = icon_at(rdram, count);
    write(rdram, practice_icon_count, static_cast<uint16_t>(count + 1));
    set_frame(rdram, icon, static_cast<int32_t>(a0(ctx)) + 1);
    call_game(rdram, ctx, func_80033FB0, icon);
}

// func_800337C8(code): lights the icons of a performed step.
extern "C" void func_800337C8(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, practice_user_mode) == user_input_display) {
        return;
    }
    for (const uint32_t frame : code_icons(rdram, static_cast<uint16_t>(a0(ctx))).frames) {
        if (frame != 0) {
            call_game(rdram, ctx, func_80033774, frame);
        }
    }
}

// func_80033868: the row unlit and the move started again.
extern "C" void func_80033868(uint8_t* rdram, morvex_context*) {
    if (read(rdram, practice_user_mode) != user_input_display) {
        const uint32_t count = std::min<uint32_t>(read(rdram, practice_icon_count), icon_slots);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t icon = icon_at(rdram, i);
            set_frame(rdram, icon, read(rdram, icon, practice_icon::saved_frame));
        }
    }
    write(rdram, practice_icon_count, 0);
    write(rdram, practice_step, 0);
    write(rdram, practice_demo_on, 0);
}

// func_80033FB0 (an icon's update): while a move is trained, the icons of
// the two mirrored buttons swap on a mirrored trainee; then the icon is drawn.
extern "C" void func_80033FB0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t icon = a0(ctx);
    if (user_training(rdram) && (read(rdram, icon, game_object::flags) & object_hidden) == 0) {
        const int32_t saved = read(rdram, icon, practice_icon::saved_frame);
        const int32_t lit_step = lit(rdram, icon) ? 1 : 0;
        int32_t shown = saved + lit_step;
        if (read(rdram, controller_of(trainee_side(rdram)), controller_record::mirror) != 0) {
            for (const auto& pair : icon_frame_mirrors) {
                if (saved == static_cast<int32_t>(pair[0])) {
                    shown = static_cast<int32_t>(pair[1]) + lit_step;
                }
            }
        }
        set_frame(rdram, icon, shown);
    }
    call_game(rdram, ctx, func_80015724, icon);
}
