// A deferred transition: a move chosen before the playing state's end is made
// on its last frame but one. The task framework pushed the interrupted
// callback; a refused transition resumes it in the same frame.

#include "fighter_records.h"
#include "move_graph.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

uint32_t call_frame(uint32_t task, uint32_t depth) {
    return task + object_task::saved.offset + kernel::task_state::size * depth;
}

} // namespace

// anim_apply_deferred_transition (fighter object): v0 = what
// player_make_transition returned.
extern "C" void anim_apply_deferred_transition(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t task = running_task(rdram, object);
    const int16_t id = read(rdram, task, state_task::deferred_id);
    write(rdram, object, frame, static_cast<int16_t>(read(rdram, object, frame) + 1));
    const uint32_t made = call_game(rdram, ctx, player_make_transition, p, 1, static_cast<uint16_t>(id));
    const uint16_t depth = static_cast<uint16_t>(read(rdram, task, object_task::depth) - 1);
    write(rdram, task, object_task::depth, depth);
    if (made != 0) {
        write(rdram, p, player_record::exit_list, transition_entry(rdram, p, id + 1));
        write(rdram, p, player_record::input_ready, 0);
        return_u32(ctx, made);
        return;
    }
    const uint32_t saved = call_frame(task, depth);
    write(rdram, task, object_task::flags, read(rdram, saved, kernel::task_state::flags));
    const uint32_t callback = read(rdram, saved, kernel::task_state::callback);
    write(rdram, task, object_task::callback, callback);
    const int16_t delay = read(rdram, saved, kernel::task_state::delay);
    write(rdram, task, object_task::delay, delay != 0 ? static_cast<int16_t>(delay - 1) : delay);
    if (delay == 0) {
        CallArguments(rdram, ctx).u32(object);
        call_function(rdram, ctx, callback);
    }
    return_u32(ctx, 0);
}
