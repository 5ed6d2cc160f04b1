// The ranking screen (mode 3): the characters sorted by their share of won
// matches, one row revealed every 10 frames with the name glyph, the
// percentage, the wins and the losses, drawn from one pool of ten elements.

#include <algorithm>

#include "hidden_characters.h"
#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// One row needs at most ten elements: the name glyph and up to three digits each for the
// percentage, the wins and the losses.
constexpr uint32_t pool_size = 10;
constexpr int32_t first_row_x = 75;
constexpr int32_t first_row_y = 71;
constexpr int32_t row_height = 16;
constexpr int16_t row_wait = 10;
// This is the highest row index that gets drawn; the call that reads row 11 hands the element to
// input instead.
constexpr int32_t last_row = 10;
constexpr int32_t percent_x = 68;
constexpr int32_t won_x = 123;
constexpr int32_t lost_x = 165;
constexpr int32_t first_digit_frame = 21;
constexpr int32_t first_name_frame = 188; // characters after 5 sit one lower: 5 has no glyph
constexpr int32_t digit_width = 7;
constexpr uint32_t largest_number = 999;

uint32_t stats_of(int32_t character) {
    return character_stats.address + character_stats_entry::size * static_cast<uint32_t>(character);
}

// The next element of the pool at (x, y) showing `frame`.
void place_next(uint8_t* rdram, int32_t x, int32_t y, int32_t frame) {
    // rank_digit_next counts the pool elements used since the row began, so a row must stay within
    // the ten the pool holds.
    const int16_t next = read(rdram, rank_digit_next);
    write(rdram, rank_digit_next, static_cast<int16_t>(next + 1));
    const uint32_t element = read(rdram, rank_digit_pool[static_cast<uint32_t>(next)]);
    write(rdram, element, game_object::position[0], x);
    write(rdram, element, game_object::position[1], y);
    set_frame(rdram, element, frame);
    show(rdram, element);
}

void draw_number(uint8_t* rdram, morvex_context* ctx, uint32_t value, int32_t x, int32_t y) {
    call_game(rdram, ctx, menu_rank_draw_number, value, x, y);
}

// Percentage of won matches, rounded half up; 0 without matches.
int16_t won_percent(uint16_t won, uint16_t lost) {
    const uint16_t total = static_cast<uint16_t>(won + lost);
    if (total == 0) {
        return 0;
    }
    // Doubling both sides and adding total rounds half up: 1 won and 7 lost gives (200 + 8) / 16 =
    // 13 for 12.5, and 2 won and 1 lost gives 403 / 6 = 67.
    return static_cast<int16_t>((200 * won + total) / (2 * total));
}

} // namespace

extern "C" void menu_rank_init(uint8_t* rdram, morvex_context* ctx) {
    // Rows start at (75, 71), and each drawn row moves y down by 16.
    write(rdram, rank_row_position[0], first_row_x);
    write(rdram, rank_row_position[1], first_row_y);
    // The template is copied byte by byte into a guest stack frame at offset 0x18, and that
    // address goes to create_ui_element for every element.
    GuestFrame frame(ctx, 0x18 + kernel::ui_element_template::size);
    const uint32_t element_template = frame.local(0x18);
    for (uint32_t i = 0; i < kernel::ui_element_template::size; i++) {
        write_u8(rdram, element_template + i, read_u8(rdram, rank_digit_template.address + i));
    }
    for (uint32_t i = 0; i < pool_size; i++) {
        const uint32_t element =
            call_game(rdram, ctx, create_ui_element, rank_row_position.address, element_template, menu_tag);
        write(rdram, rank_digit_pool[i], element);
        hide(rdram, element);
    }
    // rank_order starts as 0, 1, 2 and so on, and rank_percent is indexed by character, so the
    // sort only reorders rank_order.
    for (int32_t c = 0; c < character_count; c++) {
        const uint32_t index = static_cast<uint32_t>(c);
        write(rdram, rank_order[index], static_cast<int16_t>(c));
        write(rdram, rank_percent[index],
              won_percent(read(rdram, stats_of(c), character_stats_entry::won),
                          read(rdram, stats_of(c), character_stats_entry::lost)));
    }
    // Insertion sort, highest share first; a tie keeps the lower character first.
    for (uint32_t k = 1; k < static_cast<uint32_t>(character_count); k++) {
        const int16_t character = read(rdram, rank_order[k]);
        const int16_t percent = read(rdram, rank_percent[static_cast<uint32_t>(character)]);
        // Finds the first earlier slot with a strictly lower share, shifts the slots up to k one
        // place right and inserts there: percents 50, 80 become order 1, 0, while 80, 80 stay 0,
        // 1.
        for (uint32_t j = 0; j < k; j++) {
            const int16_t there = read(rdram, rank_order[j]);
            if (read(rdram, rank_percent[static_cast<uint32_t>(there)]) >= percent) {
                continue;
            }
            for (uint32_t i = k; i > j; i--) {
                write(rdram, rank_order[i], read(rdram, rank_order[i - 1]));
            }
            write(rdram, rank_order[j], character);
            break;
        }
    }
}

extern "C" void rank_table_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    if ((read(rdram, kernel::mode_flags) & mode_entry_faded) == 0) {
        return;
    }
    // The element's row counts the calls past the fade check; the first of them also deletes
    // background layer 0.
    const int32_t row = read(rdram, element, rank_screen::row);
    write(rdram, element, rank_screen::row, row + 1);
    if (row == 0) {
        call_game(rdram, ctx, bg_layer_delete, read(rdram, kernel::background_layers[0]));
    }
    // The whole pool is hidden on every call, so only the elements placed for the current row
    // show.
    for (uint32_t i = 0; i < pool_size; i++) {
        hide(rdram, read(rdram, rank_digit_pool[i]));
    }
    // At row 11 the table is done: the element moves on to menu_rank_handle_input and rank_element
    // is hidden.
    if (row > last_row) {
        then(rdram, element, address_of::menu_rank_handle_input);
        hide(rdram, read(rdram, rank_element));
        return;
    }
    const int16_t character = read(rdram, rank_order[static_cast<uint32_t>(row)]);
    // A character that is not shown is skipped with no sound, no wait and no step in y, so the
    // next ranked character takes its place.
    if (!character_shown(rdram, character)) {
        return;
    }
    menu_sound(rdram, ctx, sound_confirm);
    // This restarts the pool for the row: element 0 takes the name and the rest take digits.
    write(rdram, rank_digit_next, 0);
    const int32_t x = read(rdram, rank_row_position[0]);
    const int32_t y = read(rdram, rank_row_position[1]);
    // Characters above unshown_character take the frame one lower, which keeps the name glyphs
    // contiguous.
    place_next(rdram, x, y, first_name_frame + character - (character > unshown_character ? 1 : 0));
    const uint32_t stats = stats_of(character);
    draw_number(rdram, ctx, static_cast<uint32_t>(read(rdram, rank_percent[static_cast<uint32_t>(character)])),
                x + percent_x, y);
    draw_number(rdram, ctx, read(rdram, stats, character_stats_entry::won), x + won_x, y);
    draw_number(rdram, ctx, read(rdram, stats, character_stats_entry::lost), x + lost_x, y);
    write(rdram, rank_row_position[1], y + row_height);
    wait(rdram, element, row_wait);
}

// menu_rank_draw_number(value, x, y): up to three digits 7 pixels apart; the
// hundreds and a leading zero of the tens are left out but keep their place.
extern "C" void menu_rank_draw_number(uint8_t* rdram, morvex_context* ctx) {
    // Values above 999 show as 999. For 105, the digits 1, 0 and 5 go at x, x+7 and x+14; for 7,
    // only the 7 is placed, at x+14.
    const int32_t value = static_cast<int32_t>(std::min<uint32_t>(a0(ctx), largest_number));
    int32_t x = static_cast<int16_t>(a1(ctx));
    const int32_t y = static_cast<int16_t>(a2(ctx));
    const int32_t hundreds = value / 100;
    const int32_t tens = value % 100 / 10;
    if (hundreds != 0) {
        place_next(rdram, x, y, first_digit_frame + hundreds);
    }
    x += digit_width;
    if (hundreds != 0 || tens != 0) {
        place_next(rdram, x, y, first_digit_frame + tens);
    }
    x += digit_width;
    place_next(rdram, x, y, first_digit_frame + value % 10);
}

extern "C" void menu_rank_handle_input(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    if (start_pressed_by_either(rdram)) {
        leave_for(rdram, element, options_screen_mode);
        menu_sound(rdram, ctx, sound_confirm);
    }
}
