// Check functions: an action's check word. player_make_transition calls them
// with the fighter object before it changes anything; 0 refuses the
// transition. Some of them also turn or place a fighter.

#include "ahead_of.h"
#include "fighter_records.h"
#include "headings.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t opponent_open = 0x30600;
constexpr uint32_t opponent_flag_tested = 0x10000;
constexpr uint32_t opponent_demo_blocked = 0x2000;
constexpr int32_t close_range = 550;

uint8_t mirror_of(uint8_t* rdram, uint32_t index) {
    return read(rdram, controller_of(index), kernel::controller_record::mirror);
}

} // namespace

// player_check_func_1 (fighter object): the opponent's state leaves it open;
// the fighter then faces it.
extern "C" void player_check_func_1(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t flags = state_flags_of(rdram, playing_state(rdram, opponent_of(rdram, p)));
    if ((flags & opponent_open) == 0 || (flags & state_never_hit) != 0) {
        return_u32(ctx, 0);
        return;
    }
    face_opponent(rdram, object, index_of(rdram, p));
    return_u32(ctx, 1);
}

// player_check_func_3 (fighter object): a computer fighter, or the mirror byte.
extern "C" void player_check_func_3(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t index = index_of(rdram, record_of(rdram, a0(ctx)));
    return_u32(ctx, is_computer(rdram, index) ? 1 : mirror_of(rdram, index));
}

// player_check_func_4 (fighter object): a computer fighter, or the mirror
// byte's complement (255 or 254), so it never refuses.
extern "C" void player_check_func_4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t index = index_of(rdram, record_of(rdram, a0(ctx)));
    return_u32(ctx, is_computer(rdram, index) ? 1 : static_cast<uint8_t>(~mirror_of(rdram, index)));
}

// player_check_func_5 (fighter object): the opponent's state flag 0x10000.
extern "C" void player_check_func_5(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t q = opponent_of(rdram, record_of(rdram, a0(ctx)));
    return_u32(ctx, (read(rdram, q, player_record::state_flags) & opponent_flag_tested) != 0 ? 1 : 0);
}

// player_check_func_6 (fighter object): places the opponent in front of the
// fighter at its character's hold distance, facing the fighter; always 1.
extern "C" void player_check_func_6(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t q = opponent_of(rdram, record_of(rdram, object));
    const uint32_t victim = object_of(rdram, q);
    const int16_t character = read(rdram, q, player_record::character);
    const int16_t distance =
        read(rdram, throw_holds.address + grab_hold::size * static_cast<uint32_t>(character), grab_hold::distance);
    hold_in_front(rdram, ctx, object, victim, distance);
    return_u32(ctx, 1);
}

// player_check_func_7 (fighter object): the opponent attacks, outside its
// active frames.
extern "C" void player_check_func_7(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t q = opponent_of(rdram, record_of(rdram, a0(ctx)));
    const uint32_t attack = playing_state(rdram, q);
    const int16_t f = read(rdram, object_of(rdram, q), frame);
    const bool open = (state_flags_of(rdram, attack) & state_attack) != 0 &&
                      (f < read(rdram, attack, combat_state_record::active_first) ||
                       f > read(rdram, attack, combat_state_record::active_last));
    return_u32(ctx, open ? 1 : 0);
}

// player_check_func_8 (fighter object): the replay drives the fighter, or it
// is computer controlled.
extern "C" void player_check_func_8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = record_of(rdram, a0(ctx));
    if ((read(rdram, p, player_record::state_flags) & replay_drives) != 0) {
        return_u32(ctx, 1);
        return;
    }
    return_u32(ctx, read(rdram, settings_of(index_of(rdram, p)), modes::player_settings_record::is_computer));
}

// func_800307C4 (fighter object): the opponent's state flag 0x2000.
extern "C" void func_800307C4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t q = opponent_of(rdram, record_of(rdram, a0(ctx)));
    return_u32(ctx, (read(rdram, q, player_record::state_flags) & opponent_demo_blocked) != 0 ? 1 : 0);
}

// func_80030F40 (fighter object): the fighters are farther apart than 550.
extern "C" void func_80030F40(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, read(rdram, models::pair_distance) > close_range ? 1 : 0);
}
