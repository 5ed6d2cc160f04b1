// The camera's per-frame update: its mode, an attached camera animation, the
// perspective, look-at and view-projection of the frame, the yaw and pitch
// camera-facing sprites use, and the stage background panned by the change of
// viewing direction.

#include <cmath>

#include "camera_support.h"
#include "game_common/call.h"
#include "integer_math.h"
#include "game_common/numeric.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr uint32_t frame_freezes_background = 0x20;
constexpr int32_t facing_base = 0xF400; // -3072 as a 16-bit angle


// |dx| + |dz| - min(|dx|, |dz|) / 2: the horizontal distance without a root.
uint32_t horizontal_distance(uint32_t adx, uint32_t adz) { return adx + adz - (std::min(adx, adz) >> 1); }

// The animation steps the frame and moves the target to the base plus the
// animated offset turned by the object's rotation; the eye height follows.
void play_animation(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    const uint32_t model = read(rdram, object, game_object::model);
    if (read(rdram, model, model_record::animation_current) != read(rdram, model, model_record::animation_request)) {
        call_game(rdram, ctx, model_change_animation, object);
        write(rdram, model, model_record::animation_current, read(rdram, model, model_record::animation_request));
    }
    if (read(rdram, object, game_object::field_86) != read(rdram, object, game_object::timer)) {
        call_game(rdram, ctx, model_process_animation, object);
        call_game(rdram, ctx, model_update_animated_params, object);
        write(rdram, object, game_object::field_86, read(rdram, object, game_object::timer));
        const Vector3 offset = read_vector(rdram, model + model_record::node_translation.offset);
        if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
            // Turned in a copy: the record's own offset is the animation's.
            GuestFrame frame(ctx, 0x20);
            const uint32_t turned = frame.local(0x10);
            write_vector(rdram, turned, offset);
            call_game(rdram, ctx, math_rotate_vector, turned, object + game_object::angles.offset);
            const Vector3 base = read_vector(rdram, anim_origin.address);
            const Vector3 moved = read_vector(rdram, turned);
            set_camera_target(rdram, {base.x + moved.x, base.y + moved.y, base.z + moved.z});
        }
    }
    write_s32(rdram, eye_address(object) + 4, read(rdram, model, model_record::root_translation[1]));
}

int32_t direction(uint8_t* rdram, morvex_context* ctx, int32_t a, int32_t b) {
    return static_cast<int32_t>(call_game(rdram, ctx, func_80012518, a, b));
}

} // namespace

// camera_update(camera object): the update callback, once a frame.
extern "C" void camera_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    call_game(rdram, ctx, task_execute, object);
    const bool animated = camera_animation_running(rdram, object);
    if (animated) {
        play_animation(rdram, ctx, object);
    }
    build_perspective(rdram, ctx, read(rdram, kernel::gfx_buffer_current) + kernel::gfx_buffer::perspective_norm.offset);
    const Vector3 eye = read_vector(rdram, eye_address(object));
    const Vector3 target = camera_target_vector(rdram);
    const int32_t height = read(rdram, camera_height);
    if (!framing_on_axis(eye, target)) {
        build_view(rdram, ctx, eye, target, height);
    }
    call_game(rdram, ctx, math_mtxf2mtx, read(rdram, kernel::gfx_buffer_current), view_proj_mtx.address);

    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(target.x) - static_cast<uint32_t>(eye.x));
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(target.y) - static_cast<uint32_t>(eye.y));
    const int32_t dz = static_cast<int32_t>(static_cast<uint32_t>(target.z) - static_cast<uint32_t>(eye.z));
    write(rdram, prev_view_yaw, read(rdram, view_yaw));
    const int32_t yaw = direction(rdram, ctx, dz, dx);
    write(rdram, view_yaw, yaw);
    const uint32_t hd = horizontal_distance(magnitude(dx), magnitude(dz));
    // Straight above or below the target there is no slope: the last one stays.
    if (hd != 0) {
        write(rdram, pitch_ratio, static_cast<float>(dy) / static_cast<float>(hd));
    }
    call_game(rdram, ctx, func_80038F34, dx, dz, magnitude(dx), magnitude(dz));
    write(rdram, billboard_angles[1], static_cast<int16_t>(facing_base - yaw));
    write(rdram, billboard_angles[0], static_cast<int16_t>(-direction(rdram, ctx, dy, static_cast<int32_t>(hd))));

    if ((read(rdram, kernel::frame_options) & frame_freezes_background) == 0 || animated) {
        write(rdram, background_base_x, read(rdram, bg_param));
        const float lifted = static_cast<float>(height) * read(rdram, height_bg_factor);
        write(rdram, background_scroll_y, read(rdram, bg_y_base) - trunc_to_s32(lifted));
    }
}

// func_80038F34(dx, dz, |dx|, |dz|): the viewing direction (one unit a
// quarter turn from +x towards +z) and the background pan by its change, taken
// the short way round; the background height from the slope.
extern "C" void func_80038F34(uint8_t* rdram, morvex_context* ctx) {
    const int32_t dx = static_cast<int32_t>(a0(ctx));
    const int32_t dz = static_cast<int32_t>(a1(ctx));
    const uint32_t adz = a3(ctx);
    const uint32_t hd = horizontal_distance(a2(ctx), adz);
    const float previous = read(rdram, tilt);
    write(rdram, tilt_prev, previous);
    if (hd == 0) {
        return;
    }
    const float r = static_cast<float>(static_cast<int32_t>(adz)) / static_cast<float>(hd);
    float now;
    if (dx > 0 && dz > 0) {
        now = r;
    } else if (dx <= 0 && dz >= 0) {
        now = 2.0f - r;
    } else if (dx <= 0) {
        now = 2.0f + r;
    } else {
        now = 4.0f - r;
    }
    write(rdram, tilt, now);
    float delta = now - previous;
    if (delta > 1.0f) {
        delta -= 4.0f;
    } else if (delta < -1.0f) {
        delta += 4.0f;
    }
    write(rdram, bg_param_prev, read(rdram, bg_param));
    write(rdram, bg_param, read(rdram, bg_param) - round_half_away_s32(static_cast<double>(delta) * 700.0));
    write(rdram, bg_y_base, trunc_to_s32(-10.0 - static_cast<double>(read(rdram, pitch_ratio)) * 420.0));
}

// camera_project_to_screen(point of three floats, x, y, |x|): the point through
// view_proj_mtx, divided by w; all three 0.0 while a camera animation runs,
// and x and y undivided (|x| 0.0) when w is 0.
extern "C" void camera_project_to_screen(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t point = a0(ctx);
    const uint32_t out_x = a1(ctx), out_y = a2(ctx), out_abs = a3(ctx);
    for (const uint32_t out : {out_x, out_y, out_abs}) {
        write_f32(rdram, out, 0.0f);
    }
    if (camera_animation_running(rdram, camera(rdram))) {
        return;
    }
    const float px = read_f32(rdram, point), py = read_f32(rdram, point + 4), pz = read_f32(rdram, point + 8);
    auto m = [&](uint32_t row, uint32_t column) { return read(rdram, view_proj_mtx[row * 4 + column]); };
    const float x = px * m(0, 0) + py * m(1, 0) + pz * m(2, 0) + m(3, 0);
    const float y = px * m(0, 1) + py * m(1, 1) + pz * m(2, 1) + m(3, 1);
    const float w = px * m(0, 3) + py * m(1, 3) + pz * m(2, 3) + m(3, 3);
    write_f32(rdram, out_x, x);
    write_f32(rdram, out_y, y);
    if (w == 0.0f) {
        return;
    }
    write_f32(rdram, out_x, x / w);
    write_f32(rdram, out_y, y / w);
    write_f32(rdram, out_abs, std::fabs(x / w));
}
