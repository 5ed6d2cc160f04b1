// Entering a combat state: the model animation and its first frame, the node
// depth tests, the camera cut-in and the object flags of root motion and
// facing that the state asks for.

#include <algorithm>

#include "fighter_records.h"
#include "game_models/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace model_record = models::model_record;

constexpr uint32_t starts_at_last_frame = 0x800;

// Combat-state flags and the object flags they give.
constexpr uint32_t state_root_motion = 0x10;
constexpr uint32_t state_root_x_motion = 0x8000;
constexpr uint32_t state_flips = 0x80;
constexpr uint32_t state_reference_step = 0x200000;
constexpr uint32_t object_root_motion = 0x400;
constexpr uint32_t object_root_x_motion = 0x20000;
constexpr uint32_t object_flip_pending = 0x400000;
constexpr uint32_t object_flipped = 0x800000;
constexpr uint32_t object_reference_step = 0x100000;

enum class Entry { change, own_animation };

// The two entries map the state's flags onto the object a little differently:
// a change also clears root x motion and marks a pending flip, the start of a
// state's own animation marks the flip as done.
void apply_object_flags(uint8_t* rdram, uint32_t object, uint32_t state, Entry entry) {
    const uint32_t flags = state_flags_of(rdram, state);
    uint32_t bits = read(rdram, object, game_object::flags);
    if ((flags & state_root_motion) != 0) {
        bits |= object_root_motion;
        if ((flags & state_root_x_motion) != 0) {
            bits |= object_root_x_motion;
        } else if (entry == Entry::change) {
            bits &= ~object_root_x_motion;
        }
    } else {
        bits &= ~object_root_motion;
    }
    if ((flags & state_flips) != 0) {
        bits |= entry == Entry::change ? object_flip_pending : object_flipped;
    }
    if ((flags & state_reference_step) != 0) {
        bits |= object_reference_step;
    }
    write(rdram, object, game_object::flags, bits);
}

// The camera cut-in that starts at a frame of the state, and the state's node
// depth-test list.
void prepare_state(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t object, uint32_t state) {
    if (read(rdram, state, combat_state_record::camera_state) >= 0 &&
        read(rdram, state, combat_state_record::camera_start) != -1) {
        restart(rdram, read(rdram, p, player_record::camera_task), address_of::player_anim_func_3_sub);
    }
    const int16_t list = read(rdram, state, combat_state_record::depth_test_list);
    if (list == -1) {
        call_game(rdram, ctx, func_80034A58, object);
        return;
    }
    const int32_t nodes = read(rdram, model_of(rdram, object), model_record::node_count);
    call_game(rdram, ctx, func_80034C18, object,
              read(rdram, p, player_record::depth_test_lists) + static_cast<uint32_t>(list * nodes));
}

} // namespace

// anim_change_combat_state (fighter object): state-task callback entering the
// combat state a transition named (`combat_state`). When the state's animation
// is already running and its first frame is still ahead, the frames run on
// until then and player_anim_func_3 starts the state.
extern "C" void anim_change_combat_state(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t task = running_task(rdram, object);
    const int16_t index = read(rdram, p, player_record::combat_state);
    if (index < 0) {
        write(rdram, task, object_task::callback, read(rdram, task, state_task::next_callback));
        apply_object_flags(rdram, object, playing_state(rdram, p), Entry::change);
        return;
    }
    const uint32_t state = combat_state_at(rdram, p, index);
    const uint32_t model = model_of(rdram, object);
    const int16_t first = read(rdram, state, combat_state_record::first_frame);
    if (read(rdram, state, combat_state_record::animation) == read(rdram, model, model_record::animation_request)) {
        const int32_t next = read(rdram, object, frame) + 1;
        if (next < first) {
            write(rdram, object, frame, wrap_s16(next));
            const uint32_t state_task = read(rdram, p, player_record::state_task);
            set_bits(rdram, state_task, object_task::flags, task_waits_for_frame);
            write(rdram, state_task, object_task::wake, static_cast<int16_t>(first - 2));
            write(rdram, state_task, object_task::pending_flags, task_runs);
            write(rdram, state_task, object_task::pending_callback, address_of::player_anim_func_3);
            write(rdram, task, object_task::callback, address_of::anim_advance);
            return;
        }
        if (next == first) {
            call_game(rdram, ctx, player_anim_func_3, object);
            return;
        }
    }
    prepare_state(rdram, ctx, p, object, state);
    write(rdram, p, player_record::combat_state_rec, state);
    if ((read(rdram, p, player_record::state_flags) & starts_at_last_frame) != 0) {
        write(rdram, object, frame, read(rdram, state, combat_state_record::last_frame));
    } else {
        const int32_t start = static_cast<int32_t>(read(rdram, task, state_task::target_start));
        write(rdram, object, frame, wrap_s16(std::max<int32_t>(start, first)));
    }
    write(rdram, model, model_record::animation_request, read(rdram, state, combat_state_record::animation));
    write(rdram, model, model_record::animation_current, -1);
    write(rdram, task, object_task::callback, read(rdram, task, state_task::next_callback));
    apply_object_flags(rdram, object, state, Entry::change);
}

// player_anim_func_3 (fighter object): starts the state's own animation after
// the frames that led into it; the task then advances the animation.
extern "C" void player_anim_func_3(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t state = combat_state_at(rdram, p, read(rdram, p, player_record::combat_state));
    write(rdram, p, player_record::combat_state_rec, state);
    prepare_state(rdram, ctx, p, object, state);
    then(rdram, object, address_of::anim_advance);
    write(rdram, object, frame, wrap_s16(read(rdram, object, frame) + 1));
    apply_object_flags(rdram, object, state, Entry::own_animation);
}
