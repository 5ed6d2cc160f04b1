// The camera object: a game object with one task (its mode), a model of one
// node for camera animations, and the default projection and view.

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;
namespace pool = kernel::pool_descriptor;

namespace {

constexpr int16_t camera_priority = 0x1200;
constexpr uint32_t model_bytes = 8080;
constexpr uint32_t allocation_line = 247;
constexpr int32_t default_debug_value = 180;
constexpr uint32_t flags_at_creation = 0x20;
constexpr uint32_t flags_added = 0x20400;
constexpr uint32_t flag_removed = 0x8000;
constexpr uint32_t flag_delete = 0x10;
constexpr int16_t camera_animation_none = -3;

// The top task of the task pool, or 0 when the pool is empty.
uint32_t take_task(uint8_t* rdram) {
    // Pops the top entry of the pool's stack of 32-bit task addresses. The free count is read
    // unsigned but tested as signed, so a count with its top bit set also reads as empty and
    // yields 0.
    const uint32_t descriptor = kernel::task_pool.address;
    const uint32_t free = read(rdram, descriptor, pool::free_count);
    if (static_cast<int32_t>(free) <= 0) {
        return 0;
    }
    const int16_t top = read(rdram, descriptor, pool::top);
    // The top index points at the last filled slot, so a top of 5 reads the word at stack + 20 and
    // leaves top at 4 and the free count one lower.
    const uint32_t task = read_u32(rdram, read(rdram, descriptor, pool::stack) + 4 * static_cast<uint32_t>(top));
    write(rdram, descriptor, pool::top, static_cast<int16_t>(top - 1));
    write(rdram, descriptor, pool::free_count, free - 1);
    return task;
}

// The camera's model record: one node under its own root, the animation slot
// of the game's data emptied.
void set_up_model(uint8_t* rdram, morvex_context* ctx, uint32_t model) {
    write(rdram, model, model_record::node_count, 1);
    write(rdram, model, model_record::node_transforms, camera_node.address);
    write(rdram, model, model_record::node_rest_offsets, camera_node_anim.address);
    // The model's animation table is the single shared slot word, so any animation written through
    // the table lands in the game's data; clearing it here leaves the camera with no animation.
    write(rdram, model, model_record::animation_table, camera_animation_slot.address);
    write(rdram, camera_animation_slot, 0);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, model, model_record::root_rest_translation[i], 0);
    }
    write(rdram, model, model_record::forward_motion, 0);
    write(rdram, model, model_record::root_motion_x_offset, 0);
    write(rdram, model, model_record::field_a20, 0);
    // The root transform is set up first, and the camera node is then set up with that root as its
    // first argument, so the node hangs under a root that is already built.
    const uint32_t root = model + model_record::root_transform.offset;
    call_game(rdram, ctx, init_transform, 0, root, -1, -2);
    call_game(rdram, ctx, init_transform, root, camera_node.address, 0, -1);
}

// An object that could not be given its task or model goes at the next object
// pass, without running.
void abandon(uint8_t* rdram, uint32_t object) {
    // Both fields are overwritten, not ORed, so every flag set earlier on the object is dropped
    // and only the delete flag remains.
    write(rdram, object, game_object::update, kernel::address_of::task_end);
    write(rdram, object, game_object::flags, flag_delete);
}

} // namespace

// camera_default_view(): the projection and the fixed view from (0, 0, -2300)
// towards the origin.
extern "C" void camera_default_view(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    build_perspective(rdram, ctx, frame.local(0x10));
    const float eye[3] = {0.0f, 0.0f, -2300.0f};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    look_at(rdram, ctx, default_look_at_mtx.address, eye, origin);
    call_game(rdram, ctx, math_mtxf_mul, default_look_at_mtx.address, persp_mtx.address,
              default_view_proj_mtx.address);
}

// camera_create() -> the camera object (0 when the pools or the heap have no
// room for it).
extern "C" void camera_create(uint8_t* rdram, morvex_context* ctx) {
    // When allocation fails, 0 is returned before any camera state is touched.
    const uint32_t object = call_game(rdram, ctx, obj_allocate, static_cast<uint16_t>(camera_priority));
    if (object == 0) {
        return_u32(ctx, 0);
        return;
    }
    write(rdram, object, game_object::angles[2], 0);
    for (const uint32_t word : {0x08u, 0x04u, 0x00u, 0x18u, 0x14u, 0x10u}) {
        write_u32(rdram, object + word, 0);
    }
    write(rdram, object, game_object::flags, flags_at_creation);
    write(rdram, object, game_object::field_86, -1);
    write(rdram, object, game_object::angles[1], 0);
    write(rdram, object, game_object::angles[0], 0);

    // The task is stored as both the first and the current task even when it is 0, so an abandoned
    // object records no task.
    const uint32_t task = take_task(rdram);
    write(rdram, object, game_object::first_task, task);
    write(rdram, object, game_object::current_task, task);
    if (task == 0) {
        abandon(rdram, object);
        return_u32(ctx, 0);
        return;
    }
    // This is only a placeholder callback; the camera modes later replace the task's callback
    // through the camera's task.
    write(rdram, task, object_task::flags, 1);
    write(rdram, task, object_task::callback, kernel::address_of::task_end);
    write(rdram, task, object_task::depth, 0);
    write(rdram, task, object_task::delay, 0);
    write(rdram, task, object_task::next, 0);

    // The starting eye sits 20 units below the target and 2200 back along z, looking forward at
    // it.
    set_camera_target(rdram, {0, -563, 0});
    write_vector(rdram, eye_address(object), {0, -583, -2200});
    write(rdram, near_plane, 600);
    write(rdram, far_plane, 11000);
    write(rdram, persp_scale, 1.0f);
    write(rdram, fovy, 30.0f);
    write(rdram, debug_value, default_debug_value);
    call_game(rdram, ctx, func_80012AA8, look_at_mtx.address);
    call_game(rdram, ctx, func_80012AA8, persp_mtx.address);
    write(rdram, object, game_object::update, address_of::camera_update);
    write(rdram, billboard_angles[2], 0);

    // The model record comes from the heap, tagged with the camera's allocation tag and line for
    // the allocator.
    const uint32_t model = call_game(rdram, ctx, mem_alloc, model_bytes, camera_alloc_tag.address, allocation_line);
    write(rdram, object, game_object::model, model);
    if (model == 0) {
        abandon(rdram, object);
        return_u32(ctx, 0);
        return;
    }
    set_up_model(rdram, ctx, model);
    // The added bits are ORed in and the removed bit is cleared afterwards, so the removed bit
    // ends up off even if the OR would have set it.
    write(rdram, object, game_object::flags, (read(rdram, object, game_object::flags) | flags_added) & ~flag_removed);
    // Starting a camera animation later replaces these values with -1 for the current animation
    // and 0 for the request.
    write(rdram, model, model_record::animation_current, camera_animation_none);
    write(rdram, model, model_record::animation_request, camera_animation_none);

    call_game(rdram, ctx, camera_default_view);

    set_bits(rdram, object, game_object::flags, flags_at_creation);
    write(rdram, tilt, 0.0f);
    // The previous tilt is copied from the tilt just written, so both start at 0 and the first
    // frame sees no change of tilt.
    write(rdram, tilt_prev, read(rdram, tilt));
    // The cutscene playback sets this hold to 1 when a scene keeps its pose, and the shake clears
    // it.
    write(rdram, cutscene_hold, 0);
    return_u32(ctx, object);
}
