// One animation key applied to the pose: set (even frames), halfway towards
// the key (odd frames) or a delta added (additive tracks), on a node, the
// model root or the game object.

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr uint8_t target_root = 0xFF;
constexpr uint8_t target_object = 0xFE;
constexpr uint32_t channel_turn = 2;
constexpr uint32_t channel_height = 5;
constexpr uint32_t channel_forward = 6;
constexpr Field<int32_t> forward_factor{game_object::general[6].offset};

enum class Step { set, lerp, add };

int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The new value of a component from its current one and the key (v, or the
// delta d for the add step), in 32-bit wrapping arithmetic.
int32_t stepped(Step step, int32_t current, int32_t key) {
    switch (step) {
    case Step::set: return key;
    case Step::lerp: return wrapping_add(current, key) >> 1;
    case Step::add: return wrapping_add(current, key);
    }
    return current;
}

// Node translations pass through single precision on their way: the add step
// sums as floats, the other two convert the result.
int32_t stepped_translation(Step step, int32_t current, int32_t key) {
    if (step == Step::add) {
        return trunc_to_s32(static_cast<float>(current) + static_cast<float>(key));
    }
    return trunc_to_s32(static_cast<float>(stepped(step, current, key)));
}

void step_s16(uint8_t* rdram, uint32_t address, Step step, int32_t key) {
    write_s16(rdram, address, wrap_s16(stepped(step, read_s16(rdram, address), key)));
}

void step_s32(uint8_t* rdram, uint32_t address, Step step, int32_t key) {
    write_s32(rdram, address, stepped(step, read_s32(rdram, address), key));
}

void step_node(uint8_t* rdram, uint32_t record, uint32_t node, uint32_t channel, Step step, int32_t key) {
    const uint32_t slot = 4 * node + (channel - 1) % 3;
    if (channel <= 3) {
        step_s16(rdram, record + model_record::node_rotation[slot].offset, step, key);
    } else if (channel <= 6) {
        const Field<int32_t> component = model_record::node_translation[slot];
        write(rdram, record, component, stepped_translation(step, read(rdram, record, component), key));
    } else {
        step_s32(rdram, record + model_record::node_scale[slot].offset, step, key);
    }
    write(rdram, record, model_record::node_changed[node], 1);
}

void step_root(uint8_t* rdram, uint32_t record, uint32_t channel, Step step, int32_t key) {
    const uint32_t axis = (channel - 1) % 3;
    if (channel <= 3) {
        step_s16(rdram, record + model_record::root_rotation[axis].offset, step, key);
        write(rdram, record, model_record::root_changed, 1);
    } else if (channel <= 6) {
        // Keys are offsets from the rest translation.
        const int32_t rest = read(rdram, record, model_record::root_rest_translation[axis]);
        const Field<int32_t> component = model_record::root_translation[axis];
        const int32_t current = read(rdram, record, component);
        int32_t value = wrapping_add(current, key);
        if (step == Step::set) {
            value = wrapping_add(rest, key);
        } else if (step == Step::lerp) {
            value = wrapping_add(rest, wrapping_sub(value, rest) >> 1);
        }
        write(rdram, record, component, value);
    } else {
        step_s32(rdram, record + model_record::root_scale[axis].offset, step, key);
        write(rdram, record, model_record::root_changed, 1);
    }
}

void step_object(uint8_t* rdram, uint32_t object, uint32_t record, uint32_t channel, Step step, int32_t key) {
    if (channel == channel_turn) {
        step_s16(rdram, record + model_record::turn_motion.offset, step, key);
    } else if (channel == channel_height) {
        step_s32(rdram, object + game_object::position[1].offset, step, key);
    } else if (channel == channel_forward) {
        const uint32_t scaled = static_cast<uint32_t>(key) * static_cast<uint32_t>(read(rdram, object, forward_factor));
        step_s16(rdram, record + model_record::forward_motion.offset, step, static_cast<int32_t>(scaled));
    }
}

void apply(uint8_t* rdram, uint32_t track, uint32_t channel, Step step, int32_t key, uint32_t object) {
    if (channel < 1 || channel > 9) {
        return;
    }
    const uint32_t record = read(rdram, object, game_object::model);
    const uint8_t target = read(rdram, track, animation_track::target);
    if (target == target_root) {
        step_root(rdram, record, channel, step, key);
    } else if (target == target_object) {
        step_object(rdram, object, record, channel, step, key);
    } else {
        step_node(rdram, record, target, channel, step, key);
    }
}

uint32_t keyed_channel(uint8_t* rdram, uint32_t track) { return read(rdram, track, animation_track::kind) & 0xF; }

} // namespace

// model_anim_param_set (track, address of the s16 key, object).
extern "C" void model_anim_param_set(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t track = a0(ctx);
    apply(rdram, track, keyed_channel(rdram, track), Step::set, read_s16(rdram, a1(ctx)), a2(ctx));
}

// model_anim_param_lerp (track, address of the s16 key, object).
extern "C" void model_anim_param_lerp(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t track = a0(ctx);
    apply(rdram, track, keyed_channel(rdram, track), Step::lerp, read_s16(rdram, a1(ctx)), a2(ctx));
}

// model_anim_param_add (track, address of the s8 delta, object): the channel
// of an additive track is the high nibble of its kind.
extern "C" void model_anim_param_add(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t track = a0(ctx);
    apply(rdram, track, read(rdram, track, animation_track::kind) >> 4, Step::add, read_s8(rdram, a1(ctx)), a2(ctx));
}
