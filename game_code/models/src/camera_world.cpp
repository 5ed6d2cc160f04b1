// The world wrap that keeps the camera near the origin: a shift is asked for
// when the eye or the target passes ±8960 in x or z, and made after the frame
// is drawn; every movable object moves, and the fighters' trails start again.

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr int32_t world_bound = 8960;
constexpr int32_t wrap_step = 10240;
constexpr uint32_t flag_fixed_in_world = 0x10000;
constexpr uint32_t trails_per_player = 4;
constexpr uint32_t first_trail = 0xDE8;

// -10240 when either value is above the bound, +10240 when either is below.
int32_t shift_for(int32_t a, int32_t b) {
    if (a > world_bound || b > world_bound) return -wrap_step;
    if (a < -world_bound || b < -world_bound) return wrap_step;
    return 0;
}

bool outside(int32_t value) { return value > world_bound || value < -world_bound; }

} // namespace

// camera_check_bounds(camera object): the shift asked for in +0x9C (x) and
// +0xA0 (z), and the hook that makes it after the frame.
extern "C" void camera_check_bounds(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const Vector3 target = camera_target_vector(rdram);
    const Vector3 eye = read_vector(rdram, eye_address(object));
    const int32_t shift_x = shift_for(target.x, eye.x);
    const int32_t shift_z = shift_for(target.z, eye.z);
    if (shift_x == 0 && shift_z == 0) {
        return;
    }
    write(rdram, object, game_object::kind_words[3], static_cast<uint32_t>(shift_x));
    write(rdram, object, game_object::kind_words[4], static_cast<uint32_t>(shift_z));
    call_game(rdram, ctx, set_post_render_hook, address_of::camera_wrapping_post_render, 0);
}

// camera_wrapping_post_render(ignored) -> 0: the shift made when the camera is
// still outside, the view built again for the moved target.
extern "C" void camera_wrapping_post_render(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = camera(rdram);
    Vector3 target = camera_target_vector(rdram);
    const Vector3 eye = read_vector(rdram, eye_address(object));
    if (outside(target.x) || outside(eye.x) || outside(target.z) || outside(eye.z)) {
        const int32_t shift_x = static_cast<int32_t>(read(rdram, object, game_object::kind_words[3]));
        const int32_t shift_z = static_cast<int32_t>(read(rdram, object, game_object::kind_words[4]));
        target.x += shift_x;
        target.z += shift_z;
        set_camera_target(rdram, target);
        call_game(rdram, ctx, camera_shift_world, shift_x, shift_z);
        const Vector3 moved_eye = read_vector(rdram, eye_address(object));
        if (!framing_on_axis(moved_eye, target)) {
            build_view(rdram, ctx, moved_eye, target, 0);
        }
    }
    return_u32(ctx, 0);
}

// camera_shift_world(dx, dz): every object not fixed in the world moved on the
// ground plane with its transforms brought up to date; the fighters' trails
// emptied.
extern "C" void camera_shift_world(uint8_t* rdram, morvex_context* ctx) {
    const int32_t dx = static_cast<int32_t>(a0(ctx));
    const int32_t dz = static_cast<int32_t>(a1(ctx));
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, game_object::next)) {
        if ((read(rdram, object, game_object::flags) & flag_fixed_in_world) != 0) {
            continue;
        }
        Vector3 at = read_vector(rdram, eye_address(object));
        at.x += dx;
        at.z += dz;
        write_vector(rdram, eye_address(object), at);
        call_game(rdram, ctx, math_sync_transforms, object + game_object::node.offset);
    }
    for (uint32_t player = 0; player < 2; player++) {
        for (uint32_t k = 0; k < trails_per_player; k++) {
            const uint32_t trail = player_record_of(player) + first_trail + kernel::motion_trail::size * k;
            write(rdram, trail, kernel::motion_trail::segment_count, 0);
            call_game(rdram, ctx, spline_interpolator_init, trail + kernel::motion_trail::spline1.offset);
            call_game(rdram, ctx, spline_interpolator_init, trail + kernel::motion_trail::spline2.offset);
        }
    }
}

// camera_reset_origin() -> 0: the world moved so the target stands over the
// origin.
extern "C" void camera_reset_origin(uint8_t* rdram, morvex_context* ctx) {
    Vector3 target = camera_target_vector(rdram);
    call_game(rdram, ctx, camera_shift_world, -target.x, -target.z);
    target.x = 0;
    target.z = 0;
    set_camera_target(rdram, target);
    return_u32(ctx, 0);
}
