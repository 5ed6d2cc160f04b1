// The versus handicap: after a confirm in versus, each player sets the start
// health (40..400) with left and right, shown as a quarter on three digits,
// by a marker beside the health bar and by the bar's width.

#include "selection_layout.h"
#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;
namespace layout = quellmar::modes::selection_layout;

namespace {

constexpr int16_t lowest_health = 40;
constexpr int16_t highest_health = 400;
constexpr int32_t bar_pixels = 80; // for the highest health
constexpr int32_t bar_gap = 8;
constexpr int32_t fastest_step = 28;
constexpr int32_t limit_flash_frames = 15;
constexpr int32_t first_digit_frame = 28;
constexpr int32_t lower_limit_frame = 41;
constexpr int32_t upper_limit_frame = 42;
constexpr uint32_t blink_period = 15; // the digits show for 15 frames and hide for 15
constexpr int32_t marker_frame_sum = 79;
constexpr int32_t marker_blink_frames = 15;
constexpr int32_t marker_x[] = {119, 209};
constexpr int32_t bar_frame = 15; // - the side
constexpr int32_t digit_spacing = 10;
constexpr int16_t handicap_wait = 20;

uint32_t create(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template) {
    return call_game(rdram, ctx, create_ui_element, position, element_template, selection_tag);
}

int16_t start_health(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings_of(side), settings_record::start_health);
}

int32_t bar_width(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    return static_cast<int32_t>(call_game(rdram, ctx, func_8001E5D8, side));
}

// The bar's image rectangle follows the health: player 1's bar grows to the
// left (its texture moves with the edge), player 2's to the right.
void resize_bar(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    const int32_t width = bar_width(rdram, ctx, side);
    const uint32_t bar = read(rdram, kernel::hud_bar_parts[side]);
    if (bar == 0) {
        return;
    }
    if (side == 0) {
        const int32_t left = read(rdram, bar, kernel::sprite_part::left);
        const int32_t moved = read(rdram, bar, kernel::sprite_part::right) - width - bar_gap;
        write(rdram, bar, kernel::sprite_part::left, moved);
        write(rdram, bar, kernel::sprite_part::x_offset,
              read(rdram, bar, kernel::sprite_part::x_offset) + moved - left);
    } else {
        write(rdram, bar, kernel::sprite_part::right, read(rdram, bar, kernel::sprite_part::left) + width);
    }
}

void draw_digits(uint8_t* rdram, morvex_context* ctx, uint32_t marker) {
    call_game(rdram, ctx, func_8001E834, read(rdram, marker, handicap_marker::digits[0]),
              read(rdram, marker, handicap_marker::digits[1]), read(rdram, marker, handicap_marker::digits[2]));
}

void show_digit(uint8_t* rdram, uint32_t digit, bool shown, int32_t frame) {
    set_frame(rdram, digit, frame);
    if (shown) {
        show(rdram, digit);
    } else {
        hide(rdram, digit);
    }
}

} // namespace

// func_8001E5D8(side): the bar's width in pixels for the side's start health.
extern "C" void func_8001E5D8(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, start_health(rdram, a0(ctx) & 1) * bar_pixels / highest_health);
}

// func_8001EB58(portrait): the handicap widgets at the player's places; the
// portrait's task becomes the adjustment after 20 frames.
extern "C" void func_8001EB58(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint32_t side = portrait_side(rdram, element);
    const uint32_t decoration = create(rdram, ctx, layout::position_at(layout::decoration_position + side),
                                       layout::template_at(layout::decoration_template));
    const uint32_t bar =
        create(rdram, ctx, layout::position_at(layout::bar_position + side), layout::template_at(layout::bar_template));
    const uint32_t marker = create(rdram, ctx, layout::position_at(layout::marker_position + side),
                                   layout::template_at(layout::marker_template));
    uint32_t digits[3] = {}; // hundreds, tens, units
    for (uint32_t i = 0; i < 3; i++) {
        digits[i] = create_shifted(rdram, ctx, layout::position_at(layout::digit_position + side),
                                   digit_spacing * static_cast<int32_t>(i), layout::template_at(layout::digit_template),
                                   selection_tag);
    }
    if (decoration == 0 || bar == 0 || marker == 0 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) {
        return; // the pools ran out: the player keeps choosing
    }
    set_frame(rdram, bar, bar_frame - static_cast<int32_t>(side));
    write(rdram, marker, handicap_marker::player, static_cast<int32_t>(side));
    write(rdram, marker, handicap_marker::decoration, decoration);
    write(rdram, marker, handicap_marker::bar, bar);
    write(rdram, marker, handicap_marker::digits[0], digits[2]);
    write(rdram, marker, handicap_marker::digits[1], digits[1]);
    write(rdram, marker, handicap_marker::digits[2], digits[0]);
    write(rdram, digits[2], handicap_digit::player, static_cast<int32_t>(side));
    draw_digits(rdram, ctx, marker);
    resize_bar(rdram, ctx, side);
    write(rdram, marker, handicap_marker::x_base, marker_x[side]);
    write(rdram, element, portrait::units_digit, digits[2]);
    write(rdram, element, menu_input::last_buttons, 0);
    then(rdram, element, address_of::func_8001E624);
    wait(rdram, element, handicap_wait);
}

// func_8001E624 (the portrait during the handicap): left and right change
// the start health faster the longer they are held; confirm ends the choice.
extern "C" void func_8001E624(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint32_t side = portrait_side(rdram, element);
    const uint16_t buttons = buttons_of(rdram, side);
    write(rdram, element, menu_input::last_buttons, static_cast<int32_t>(buttons));
    if (buttons & start_button) {
        confirm_sound(rdram, ctx, side);
        confirm_portrait(rdram, ctx, element);
        finish(rdram, element);
        return;
    }
    if ((buttons & (button_left | button_right)) == 0) {
        write(rdram, element, portrait::handicap_step, 1);
        return;
    }
    const uint16_t raise = side == 0 ? button_left : button_right;
    const int32_t step = read(rdram, element, portrait::handicap_step);
    int32_t health = start_health(rdram, side) + ((buttons & raise) ? step : -step);
    if (health > highest_health || health < lowest_health) {
        health = health > highest_health ? highest_health : lowest_health;
        write(rdram, read(rdram, element, portrait::units_digit), handicap_digit::limit_flash, limit_flash_frames);
    }
    write(rdram, settings_of(side), settings_record::start_health, static_cast<int16_t>(health));
    resize_bar(rdram, ctx, side);
    const int32_t countdown = read(rdram, element, portrait::step_countdown);
    write(rdram, element, portrait::step_countdown, countdown - 1);
    if (countdown < 1) {
        write(rdram, element, portrait::step_countdown, 1);
        write(rdram, element, portrait::handicap_step, std::min(step + 1, fastest_step));
    }
}

// func_8001E834(units, tens, hundreds): the start health as a quarter, or
// the limit glyph while a clamp flashes; the digits blink every 15 frames.
extern "C" void func_8001E834(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t units = a0(ctx);
    const uint32_t tens = a1(ctx);
    const uint32_t hundreds = a2(ctx);
    const uint32_t side = static_cast<uint32_t>(read(rdram, units, handicap_digit::player)) & 1;
    const uint32_t frame = read(rdram, kernel::frame_counter);
    if (frame % blink_period == 0) {
        write(rdram, units, handicap_digit::shown, frame % (2 * blink_period) == 0 ? 1 : 0);
    }
    const int16_t health = start_health(rdram, side);
    const int32_t flash = read(rdram, units, handicap_digit::limit_flash);
    if (flash > 0) {
        write(rdram, units, handicap_digit::limit_flash, flash - 1);
        show_digit(rdram, units, true, health == highest_health ? upper_limit_frame : lower_limit_frame);
        hide(rdram, tens);
        hide(rdram, hundreds);
        return;
    }
    const int32_t value = health / 4;
    const int32_t h = value / 100;
    const int32_t t = value % 100 / 10;
    const bool blink_on = read(rdram, units, handicap_digit::shown) != 0;
    show_digit(rdram, hundreds, blink_on && h != 0, first_digit_frame + h);
    show_digit(rdram, tens, blink_on && (h != 0 || t != 0), first_digit_frame + t);
    show_digit(rdram, units, blink_on, first_digit_frame + value % 10);
}

// func_8001EA24 (the marker): the digits, the marker's blink, its place
// beside the bar; the six widgets go once the player confirms.
extern "C" void func_8001EA24(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t marker = a0(ctx);
    const uint32_t side = static_cast<uint32_t>(read(rdram, marker, handicap_marker::player)) & 1;
    draw_digits(rdram, ctx, marker);
    const int32_t countdown = read(rdram, marker, handicap_marker::blink);
    write(rdram, marker, handicap_marker::blink, countdown - 1);
    if (countdown < 0) {
        write(rdram, marker, handicap_marker::blink, marker_blink_frames);
        set_frame(rdram, marker, marker_frame_sum - frame_of(rdram, marker));
    }
    if (read(rdram, portrait_of(rdram, side), menu_input::last_buttons) & start_button) {
        for (const uint32_t widget :
             {marker, read(rdram, marker, handicap_marker::decoration), read(rdram, marker, handicap_marker::bar),
              read(rdram, marker, handicap_marker::digits[0]), read(rdram, marker, handicap_marker::digits[1]),
              read(rdram, marker, handicap_marker::digits[2])}) {
            delete_object(rdram, widget);
        }
    }
    const int32_t width = bar_width(rdram, ctx, side);
    const int32_t x_base = read(rdram, marker, handicap_marker::x_base);
    write(rdram, marker, game_object::position[0], side == 0 ? x_base - width : x_base + width);
}
