// A diverted combat state: an interposed animation played before the state a
// transition named. The interposed state plays as if in the default stance;
// when it ends, the named state is entered and its animation replayed up to the
// frame it starts at, without moving the fighter.

#include "fighter_records.h"
#include "game_models/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace model_record = models::model_record;

constexpr uint32_t interposed_plays = 0x400;
constexpr uint32_t diverted_state_plays = 0x20000;
constexpr uint32_t object_root_motion_still = 0x8000;

// Applies the new animation's frames 0, 2, 4, ... below the frame it starts at
// (keys hold two frames each), with root motion kept off the object.
void replay_to_frame(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    const uint32_t model = model_of(rdram, object);
    call_game(rdram, ctx, model_change_animation, object);
    write(rdram, model, model_record::animation_current, read(rdram, model, model_record::animation_request));
    set_bits(rdram, object, game_object::flags, object_root_motion_still);
    const int16_t start = read(rdram, object, frame);
    for (int16_t k = 0; k < start; k = static_cast<int16_t>(k + 2)) {
        write(rdram, object, frame, k);
        call_game(rdram, ctx, model_process_animation, object);
    }
    clear_bits(rdram, object, game_object::flags, object_root_motion_still);
    write(rdram, object, frame, start);
}

} // namespace

// anim_apply_diverted_combat_state (fighter object): starts the interposed
// animation from frame 1.
extern "C" void anim_apply_diverted_combat_state(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t task = running_task(rdram, object);
    then(rdram, object, address_of::anim_sync_diverted_combat_state);
    write(rdram, object, frame, 1);
    const uint32_t state =
        combat_state_at(rdram, p, static_cast<int32_t>(read(rdram, task, state_task::interposed_state)));
    write(rdram, p, player_record::combat_state_rec, state);
    write(rdram, model_of(rdram, object), model_record::animation_request,
          read(rdram, state, combat_state_record::animation));
    set_bits(rdram, p, player_record::state_flags, interposed_plays);
    set_bits(rdram, p, player_record::state_flags2, diverted_state_plays);
}

// anim_sync_diverted_combat_state (fighter object): runs the interposed
// animation to its last frame, then enters the named state.
extern "C" void anim_sync_diverted_combat_state(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t task = running_task(rdram, object);
    const int16_t f = read(rdram, object, frame);
    if (f < read(rdram, playing_state(rdram, p), combat_state_record::last_frame)) {
        write(rdram, object, frame, static_cast<int16_t>(f + 1));
        return;
    }
    clear_bits(rdram, p, player_record::state_flags, interposed_plays);
    restart(rdram, read(rdram, p, player_record::animation_task), read(rdram, task, state_task::next_animation_mode));
    call_game(rdram, ctx, anim_change_combat_state, object);
    if (read(rdram, object, frame) >= 2) {
        replay_to_frame(rdram, ctx, object);
    }
    clear_bits(rdram, p, player_record::state_flags2, diverted_state_plays);
}
