// Starting a camera animation: the camera model's animation slot takes the
// animation, a fresh change and frame are forced, and the framing starts from
// the animation's origin.

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr int32_t open_length = 0x7FFF;
constexpr int32_t animation_far_plane = 11000;
constexpr int16_t quarter_turn = 1024;

// What both starts share: the change and the frame forced, the animation in
// the slot, its length open and the far plane reset.
void start(uint8_t* rdram, uint32_t object, uint32_t animation) {
    const uint32_t model = read(rdram, object, game_object::model);
    write(rdram, model, model_record::animation_current, -1);
    write(rdram, model, model_record::animation_request, 0);
    write(rdram, object, game_object::timer, 0);
    write(rdram, object, game_object::field_86, -1);
    write_u32(rdram, read(rdram, model, model_record::animation_table), animation);
    write(rdram, model, model_record::frame_count, open_length);
    write(rdram, far_plane, animation_far_plane);
}

} // namespace

// camera_set_animation(camera object, animation): from the origin, looking at
// the floor's height, the offset of the animation's second node cleared.
extern "C" void camera_set_animation(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    start(rdram, object, a1(ctx));
    set_camera_target(rdram, {0, stage_floor_target_y, 0});
    write_vector(rdram, eye_address(object), {0, 0, 0});
    write(rdram, object, game_object::angles[1], quarter_turn);
    const uint32_t model = read(rdram, object, game_object::model);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, model, model_record::node_translation[4 + i], 0);
    }
    write_vector(rdram, anim_origin.address, {0, 0, 0});
}

// func_80038E8C(camera object, position, y angle, animation): an animation
// placed at a position and turned about y.
extern "C" void func_80038E8C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const Vector3 at = read_vector(rdram, a1(ctx));
    const int16_t yaw = static_cast<int16_t>(a2(ctx));
    start(rdram, object, a3(ctx));
    write(rdram, object, game_object::angles[0], 0);
    write(rdram, object, game_object::angles[1], yaw);
    write(rdram, object, game_object::angles[2], 0);
    write_vector(rdram, eye_address(object), at);
    set_camera_target(rdram, {at.x, stage_floor_target_y, at.z});
    write_vector(rdram, anim_origin.address, at);
}
