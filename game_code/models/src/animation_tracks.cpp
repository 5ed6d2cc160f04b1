// Animations of a model: starting one (the pose reset and the frames up to
// the object's current one replayed), the frame count of an animation, one
// frame's keys applied from every track, and the pose reset on its own.

#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr uint32_t track_list_end = 0xFFFFFFFFu;
constexpr uint32_t header_bytes = 4;
constexpr int32_t unit_scale = 0x100;

uint32_t record_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::model); }

// Frames of an animation: the first track's kind with both nibbles set counts
// H frames a key, anything else two.
int32_t frame_count_of(uint8_t* rdram, uint32_t header) {
    const uint32_t keys = read_u8(rdram, header + 3);
    const uint8_t kind = read(rdram, header + header_bytes, animation_track::kind);
    const uint32_t per_key = (kind & 0xF) != 0 && (kind >> 4) != 0 ? kind >> 4 : 2;
    return static_cast<int32_t>(per_key * keys);
}

uint32_t header_of(uint8_t* rdram, uint32_t record, int16_t index) {
    return read_u32(rdram, read(rdram, record, model_record::animation_table) + 4 * static_cast<uint32_t>(index));
}

uint32_t node_local(uint8_t* rdram, uint32_t record, uint32_t node) {
    return read(rdram, record, model_record::node_transforms) + transform_node::size * node +
           transform_node::local.offset;
}

void reset_node_parameters(uint8_t* rdram, uint32_t record, uint32_t node) {
    write(rdram, record, model_record::node_changed[node], 0);
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, record, model_record::node_rotation[4 * node + axis], 0);
        write(rdram, record, model_record::node_scale[4 * node + axis], unit_scale);
    }
}

void clear_node_translation(uint8_t* rdram, uint32_t record, uint32_t node) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, record, model_record::node_translation[4 * node + axis], 0);
    }
}

// Every node's local rotation to the identity and its translation to 0, then
// every node's parameters to their rest values.
void reset_pose(uint8_t* rdram, morvex_context* ctx, uint32_t record) {
    const int16_t count = read(rdram, record, model_record::node_count);
    if (read(rdram, record, model_record::node_transforms) != 0) {
        for (int32_t i = 0; i < count; i++) {
            call_game(rdram, ctx, func_80012AF4, node_local(rdram, record, static_cast<uint32_t>(i)));
            clear_node_translation(rdram, record, static_cast<uint32_t>(i));
        }
    }
    for (int32_t i = 0; i < count; i++) {
        reset_node_parameters(rdram, record, static_cast<uint32_t>(i));
    }
}

void set_flags(uint8_t* rdram, uint32_t object, uint32_t set, uint32_t clear) {
    write(rdram, object, game_object::flags, (read(rdram, object, game_object::flags) & ~clear) | set);
}

} // namespace

// model_process_animation (object): the keys of the object's frame t from
// every track covering key (t + 1) >> 1.
extern "C" void model_process_animation(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const int32_t frame = read(rdram, object, game_object::timer);
    const int32_t key = (frame + 1) >> 1;
    const bool odd = (frame & 1) != 0;
    uint32_t track = read(rdram, record, model_record::animation_data);
    while (read_u32(rdram, track) != track_list_end) {
        const int32_t first = read(rdram, track, animation_track::first_key);
        const int32_t last = read(rdram, track, animation_track::last_key);
        const bool keyed = (read(rdram, track, animation_track::kind) & 0xF) != 0;
        if (first <= key && key <= last) {
            const uint32_t index = static_cast<uint32_t>(key - first);
            if (keyed) {
                call_game(rdram, ctx, odd ? model_anim_param_lerp : model_anim_param_set, track,
                          track + header_bytes + 2 * index, object);
            } else {
                call_game(rdram, ctx, model_anim_param_add, track, track + header_bytes + index, object);
            }
        }
        const uint32_t keys = static_cast<uint32_t>(last - first + 1);
        track += (header_bytes + (keyed ? 2 * keys : keys) + 3) & ~3u;
    }
}

// func_80037394 (record, animation index): v0 = the animation's frame count,
// also stored as the record's.
extern "C" void func_80037394(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t record = a0(ctx);
    const int32_t count = frame_count_of(rdram, header_of(rdram, record, static_cast<int16_t>(a1(ctx))));
    write(rdram, record, model_record::frame_count, count);
    return_u32_zero_extended(ctx, static_cast<uint32_t>(count) & 0xFFFF);
}

// func_800373FC (object): the model's pose back to rest.
extern "C" void func_800373FC(uint8_t* rdram, morvex_context* ctx) {
    reset_pose(rdram, ctx, record_of(rdram, a0(ctx)));
}

// model_change_animation (object): starts the requested animation at the
// object's current frame; that frame itself is applied by the next update.
extern "C" void model_change_animation(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    write(rdram, record, model_record::forward_motion, 0);
    const uint32_t header = header_of(rdram, record, read(rdram, record, model_record::animation_request));
    write(rdram, record, model_record::animation_data, header + header_bytes);
    write(rdram, record, model_record::frame_count, frame_count_of(rdram, header));
    reset_pose(rdram, ctx, record);
    call_game(rdram, ctx, func_80012AF4, record + model_record::root_local.offset);
    write(rdram, object, game_object::field_86, -1);
    write(rdram, record, model_record::root_motion_z_last, 0);
    write(rdram, record, model_record::root_motion_x_last, 0);
    write(rdram, record, model_record::turn_motion, 0);
    write(rdram, record, model_record::turn_motion_last, 0);
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, record, model_record::root_translation[axis],
              read(rdram, record, model_record::root_rest_translation[axis]));
    }

    // A model in root-motion mode turns half round when its flip took effect.
    const uint32_t flags = read(rdram, object, game_object::flags);
    if ((flags & object_flags::root_motion) != 0) {
        if ((flags & object_flags::flipped) != 0) {
            const int16_t yaw = read(rdram, object, game_object::angles[1]);
            write(rdram, object, game_object::angles[1], object_flags::half_turned(yaw));
            set_flags(rdram, object, 0, object_flags::flipped);
        }
        set_flags(rdram, object, object_flags::facing_correction, 0);
    }
    if ((read(rdram, object, game_object::flags) & object_flags::flip_pending) != 0) {
        set_flags(rdram, object, object_flags::flipped, object_flags::flip_pending);
    }
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, record, model_record::root_rotation[axis], 0);
    }
    set_flags(rdram, object, 0, object_flags::root_motion_held);

    const int16_t frame = read(rdram, object, game_object::timer);
    if (frame == 0) {
        call_game(rdram, ctx, model_process_animation, object);
        return;
    }
    write(rdram, object, game_object::timer, 0);
    call_game(rdram, ctx, model_process_animation, object);
    call_game(rdram, ctx, model_process_animation, object);
    for (int16_t k = 1; k < frame; k++) {
        write(rdram, object, game_object::timer, k);
        call_game(rdram, ctx, model_process_animation, object);
    }
    write(rdram, object, game_object::timer, frame);
}
