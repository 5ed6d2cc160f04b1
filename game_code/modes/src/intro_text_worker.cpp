// func_80007B68: the intro's text worker. Once the entry fade is over the text
// moves up one line every fourth frame until it has left the screen, or START
// cuts it short; then the battle of the opponent's character follows (in the
// demonstration, START returns to the main menu instead).

#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int16_t shortened_fade_floor = 100;
constexpr int32_t frames_per_line = 4;
constexpr int32_t end_margin = 40; // rows above the screen's top edge
constexpr uint16_t first_battle_mode = 6;
constexpr uint16_t ending_flags = mode_leave | mode_keep_fade_level;

constexpr Field<int32_t> step_counter{game_object::kind_words.offset + 4};

enum class Ending { none, scrolled, start };

// One frame of the scroll; true once the text has left the screen. A text
// layer that was not made counts as gone.
bool scrolled_away(uint8_t* rdram, uint32_t worker) {
    const int32_t steps = read(rdram, worker, step_counter) + 1;
    write(rdram, worker, step_counter, steps);
    if (steps != frames_per_line) {
        return false;
    }
    write(rdram, worker, step_counter, 0);
    const uint32_t layer = read(rdram, scroll_layer);
    if (layer == 0) {
        return true;
    }
    const int32_t y = read(rdram, layer, kernel::bg_layer::y_base);
    if (y + read(rdram, scroll_layer_height) + end_margin == 0) {
        return true;
    }
    write(rdram, layer, kernel::bg_layer::y_base, y - 1);
    return false;
}

void end_intro(uint8_t* rdram, uint32_t worker, Ending ending) {
    const uint32_t computer = read(rdram, one_player_opponent);
    if (read(rdram, game_request) == request_demo) {
        if (ending == Ending::start) {
            next_mode(rdram, main_menu_mode);
        } else {
            next_mode(rdram, static_cast<uint16_t>(first_battle_mode + character_of(rdram, 1u - computer)));
            write(rdram, settings_of(0), settings_record::is_computer, 1);
        }
    } else {
        write(rdram, settings_of(computer), settings_record::stage_owner, 1);
        write(rdram, settings_of(1u - computer), settings_record::stage_owner, 0);
        next_mode(rdram, static_cast<uint16_t>(first_battle_mode + character_of(rdram, computer)));
    }
    set_mode_flags(rdram, ending_flags);
    set_bits(rdram, worker, game_object::flags, object_delete);
}

} // namespace

extern "C" void func_80007B68(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    write(rdram, kernel::fade_floor, static_cast<uint16_t>(shortened_fade_floor));
    if ((read(rdram, kernel::mode_flags) & mode_fade_in_done) == 0) {
        return;
    }
    Ending ending = scrolled_away(rdram, worker) ? Ending::scrolled : Ending::none;

    const uint32_t featured = 1u - read(rdram, settings_of(1), settings_record::is_computer);
    write(rdram, controller_of(featured), controller_record::changed, 1);
    if (start_pressed_by(rdram, featured) ||
        (read(rdram, game_request) == request_demo && start_pressed_by(rdram, 1u - featured))) {
        // Only this way out removes the text layer.
        call_game(rdram, ctx, bg_layer_delete, read(rdram, scroll_layer));
        ending = Ending::start;
    }
    if (ending != Ending::none) {
        end_intro(rdram, worker, ending);
    }
}
