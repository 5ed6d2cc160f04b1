// The grab on the last frame of the grab state, with the victim held in front
// of the grabber; and the landing of a thrown fighter, with impact dust and the
// screen shake.

#include "ahead_of.h"
#include "fighter_records.h"
#include "game_modes/functions.h"
#include "shake_worker.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace model_record = models::model_record;

constexpr uint32_t grabbed = 0x40000;
constexpr uint32_t state_grabbable = 0x4;
constexpr uint32_t state_no_turn_escape = 0x80;
constexpr uint32_t display_zbuffer_off = 0x10;
constexpr uint32_t object_new_transition_clears = 0x800;
constexpr int16_t grab_holdoff = 2;
constexpr uint16_t escape_move = 116;
constexpr uint16_t hold_move = 84;
constexpr int16_t projectile_character = 0;
constexpr int16_t marked_character = 4;
constexpr uint32_t spawn_list_bytes = 24;
constexpr float on_the_ground = -200.0f;
constexpr int16_t landing_delay = 20;
constexpr int32_t landing_shake = 50;

bool within_reach(uint8_t* rdram, uint32_t p) {
    const int16_t character = read(rdram, p, player_record::character);
    return read(rdram, grab_reaches[static_cast<uint32_t>(character)]) >
           static_cast<uint32_t>(read(rdram, models::pair_distance));
}

bool near_the_ground(uint8_t* rdram, uint32_t object) {
    return read(rdram, model_of(rdram, object), model_record::root_local[13]) > on_the_ground;
}

} // namespace

// action_grab (fighter object), every frame of the grab state: on its last
// frame the grab is tried; a victim with its back turned escapes.
extern "C" void action_grab(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    if (read(rdram, modes::round_end_flag) != 0 && read(rdram, models::replay_flag) == 0) {
        finish(rdram, object);
        return;
    }
    if (read(rdram, object, frame) + 1 != read(rdram, playing_state(rdram, p), combat_state_record::last_frame)) {
        return;
    }
    write(rdram, p, player_record::hit_holdoff, grab_holdoff);
    const uint32_t victim_state = state_flags_of(rdram, playing_state(rdram, q));
    if (back_turned(rdram, p) || !within_reach(rdram, p) || (victim_state & state_grabbable) == 0 ||
        (victim_state & state_never_hit) != 0) {
        return;
    }
    finish(rdram, object);
    if (back_turned(rdram, q)) {
        if ((victim_state & state_no_turn_escape) == 0) {
            call_game(rdram, ctx, player_force_move, q, escape_move, 1);
        }
        return;
    }
    const int16_t character = read(rdram, p, player_record::character);
    const uint32_t hold = grab_holds.address + grab_hold::size * static_cast<uint32_t>(character);
    set_bits(rdram, p, player_record::state_flags, grabbed);
    write(rdram, transition_lock, 1);
    call_game(rdram, ctx, player_force_move, q, static_cast<uint16_t>(read(rdram, hold, grab_hold::victim_move)), 1);
    call_game(rdram, ctx, player_force_move, p, hold_move, 1);
    write(rdram, transition_lock, 0);

    const uint32_t state = combat_state_at(rdram, p, read(rdram, p, player_record::combat_state));
    write(rdram, object, throw_damage, read(rdram, state, combat_state_record::damage));
    const uint32_t victim = object_of(rdram, q);
    hold_in_front(rdram, ctx, object, victim, read(rdram, hold, grab_hold::distance));
    clear_bits(rdram, kernel::frame_options, display_zbuffer_off);
    call_game(rdram, ctx, func_80016264);

    if (character == projectile_character) {
        const int16_t list = read(rdram, state, combat_state_record::projectile_list);
        if (list >= 0) {
            write(rdram, p, player_record::projectile_cursor,
                  read(rdram, p, player_record::data_block_11) + spawn_list_bytes * static_cast<uint32_t>(list));
            write(rdram, p, player_record::spawned_projectile, 0);
        }
    } else if (character == marked_character) {
        set_bits(rdram, object, game_object::flags, object_new_transition_clears);
    }
}

// action_grabbed (fighter object): a thrown fighter, once near the ground,
// raises dust and shakes the screen, then watches for the next touch-down.
extern "C" void action_grabbed(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (!near_the_ground(rdram, object)) {
        return;
    }
    call_game(rdram, ctx, func_800287AC, object);
    const uint32_t worker = call_game(rdram, ctx, func_80030908);
    if (worker != 0) {
        write(rdram, worker, shake_limit, landing_shake);
    }
    wait(rdram, object, landing_delay);
    then(rdram, object, address_of::func_800309B4);
}

// func_800309B4 (fighter object): waits until the fighter is off the ground.
extern "C" void func_800309B4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (!near_the_ground(rdram, object)) {
        then(rdram, object, address_of::func_80030954);
    }
}

// func_80030954 (fighter object): dust on touching down again (no shake).
extern "C" void func_80030954(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (near_the_ground(rdram, object)) {
        call_game(rdram, ctx, func_800287AC, object);
        wait(rdram, object, landing_delay);
        then(rdram, object, address_of::func_800309B4);
    }
}
