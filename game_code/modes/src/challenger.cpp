// The challenger message's two update callbacks: the message plays, holds and
// fades; then the battle ends for a versus match of both players.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t challenger_mode_flags = 0x00C1;

} // namespace

// func_80015C58(message): the animation, the hold, the fade; the message's
// model runs every frame.
extern "C" void func_80015C58(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    const int16_t frame = read(rdram, message, game_object::timer);
    if (frame < animation_length(rdram, message)) {
        write(rdram, message, game_object::timer, static_cast<int16_t>(frame + 1));
    } else {
        const int32_t left = read(rdram, message, message_countdown) - 1;
        write(rdram, message, message_countdown, left);
        if (left <= 0 && fade_out(rdram, message)) {
            write(rdram, message, game_object::update, address_of::func_80015BC0);
        }
    }
    call_game(rdram, ctx, model_update, message);
}

// func_80015BC0(message): the battle ends; both players go to the player
// selection for a versus match, the computer's fighter forced as the next
// ladder opponent.
extern "C" void func_80015BC0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    set_mode_flags(rdram, challenger_mode_flags);
    next_mode(rdram, player_selection_mode);
    call_game(rdram, ctx, func_800194E0, challenger_request);
    write(rdram, forced_opponent, character_of(rdram, is_computer(rdram, 0) ? 0 : 1));
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::round_wins, 0);
        write(rdram, settings_of(side), settings_record::is_computer, 0);
    }
    delete_object(rdram, message);
}
