/*
 * Shared helpers for the camera routines, all working on guest memory through rdram. Vectors are
 * three consecutive 32-bit words; the camera's eye is its object's position, and the target sits
 * at a fixed address. build_view passes eye and target to look_at, then multiplies the look-at
 * matrix by whatever perspective build_perspective last wrote to persp_mtx, storing the product in
 * view_proj_mtx. place_eye, background_pan and zoom_goal turn the orbit's stored slopes and
 * distances into positions and scroll amounts. The last group sets flag bits and controller bytes
 * for both players at once.
 */
#include "camera_support.h"

#include <algorithm>

#include "angle_tables.h"
#include "game_common/numeric.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "integer_math.h"

namespace quellmar::models {

namespace {

// The y of the look-at's up vector; its x and z are passed as 0.0.
constexpr float up_y = -1.0f;
constexpr float aspect_4_3 = 1.3333334f; // 0x3FAAAAAB
// The object flag marking a fighter's side; set_fighter_sides gives it to only one of the two
// fighters.
constexpr uint32_t side_bit = 0x200;
constexpr int32_t zoom_free_distance = 800;

void change_flags(uint8_t* rdram, uint32_t address, uint32_t set, uint32_t clear) {
    // Set is applied before clear, so a bit in both masks ends up cleared.
    write_u32(rdram, address, (read_u32(rdram, address) | set) & ~clear);
}

} // namespace

Vector3 read_vector(uint8_t* rdram, uint32_t address) {
    return {read_s32(rdram, address), read_s32(rdram, address + 4), read_s32(rdram, address + 8)};
}

void write_vector(uint8_t* rdram, uint32_t address, const Vector3& v) {
    write_s32(rdram, address, v.x);
    write_s32(rdram, address + 4, v.y);
    write_s32(rdram, address + 8, v.z);
}

uint32_t camera(uint8_t* rdram) { return read(rdram, camera_object); }

uint32_t eye_address(uint32_t object) { return object + kernel::game_object::position.offset; }

Vector3 camera_target_vector(uint8_t* rdram) { return read_vector(rdram, camera_target.address); }

void set_camera_target(uint8_t* rdram, const Vector3& v) { write_vector(rdram, camera_target.address, v); }

uint32_t camera_task(uint8_t* rdram, uint32_t object) { return read(rdram, object, kernel::game_object::current_task); }

void set_camera_mode(uint8_t* rdram, uint32_t object, uint32_t mode) {
    // Writing the callback of the object's current task is what switches the camera mode.
    write(rdram, camera_task(rdram, object), kernel::object_task::callback, mode);
}

uint32_t camera_animation_entry(uint8_t* rdram, uint32_t object) {
    const uint32_t model = read(rdram, object, kernel::game_object::model);
    return model == 0 ? 0 : read(rdram, model, model_record::animation_table);
}

bool camera_animation_running(uint8_t* rdram, uint32_t object) {
    const uint32_t table = camera_animation_entry(rdram, object);
    // A table whose first word is 0 counts as no animation running.
    return table != 0 && read_u32(rdram, table) != 0;
}

bool framing_on_axis(const Vector3& eye, const Vector3& target) {
    // Callers skip build_view when this holds, so the matrices last built stay in use.
    return eye.x == 0 && eye.z == 0 && target.x == 0 && target.z == 0;
}

void build_perspective(uint8_t* rdram, morvex_context* ctx, uint32_t normaliser) {
    GuestFrame frame(ctx, 0x20);
    CallArguments(rdram, ctx)
        .u32(persp_mtx.address)
        .u32(normaliser)
        .f32(read(rdram, fovy))
        .f32(aspect_4_3)
        .f32(static_cast<float>(read(rdram, near_plane)))
        .f32(static_cast<float>(read(rdram, far_plane)))
        .f32(read(rdram, persp_scale));
    guPerspectiveF(rdram, ctx);
}

void look_at(uint8_t* rdram, morvex_context* ctx, uint32_t matrix, const float (&eye)[3], const float (&target)[3]) {
    GuestFrame frame(ctx, 0x30);
    CallArguments call(rdram, ctx);
    call.u32(matrix);
    for (const float value : eye) call.f32(value);
    for (const float value : target) call.f32(value);
    // Ten arguments in all: the matrix, the eye, the target and the up vector.
    call.f32(0.0f).f32(up_y).f32(0.0f);
    guLookAtF(rdram, ctx);
}

void build_view(uint8_t* rdram, morvex_context* ctx, const Vector3& eye, const Vector3& target, int32_t height) {
    auto lifted = [height](int32_t y) {
        // The height is added in unsigned arithmetic, so a sum past the int32 range wraps; y -480
        // with height 100 gives -380.0f.
        return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(height)));
    };
    const float from[3] = {static_cast<float>(eye.x), lifted(eye.y), static_cast<float>(eye.z)};
    const float to[3] = {static_cast<float>(target.x), lifted(target.y), static_cast<float>(target.z)};
    look_at(rdram, ctx, look_at_mtx.address, from, to);
    call_game(rdram, ctx, math_mtxf_mul, look_at_mtx.address, persp_mtx.address, view_proj_mtx.address);
}

int32_t rounded_length(uint8_t* rdram, morvex_context* ctx, int32_t dx, int32_t dz) {
    const uint32_t squares = static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                             static_cast<uint32_t>(dz) * static_cast<uint32_t>(dz);
    // The squares are summed modulo 2^32 and read as signed before the float conversion; dx 3 and
    // dz 4 give 25, a root of 5.0 and, after the added 0.5, 5.
    CallArguments(rdram, ctx).f32(static_cast<float>(static_cast<int32_t>(squares)));
    sqrtf_morvex(rdram, ctx);
    return trunc_to_s32(static_cast<double>(result_f32(ctx)) + 0.5);
}

int32_t background_pan(uint8_t* rdram, morvex_context* ctx, int32_t dx, int32_t dz) {
    GuestFrame frame(ctx, 0x28);
    const uint32_t vector = frame.local(0x10);
    const uint32_t angles = frame.local(0x1C);
    // z is negated before the turn; the vector sits in the guest frame because math_rotate_vector
    // works on guest memory.
    write_vector(rdram, vector, {dx, 0, -dz});
    write_s16(rdram, angles, 0);
    // Only the y angle is set: 1024 minus view_yaw, kept to 12 bits, so a view_yaw of 1024 turns
    // the vector by 0.
    write_s16(rdram, angles + 2, static_cast<int16_t>((1024 - read(rdram, view_yaw)) & 0xFFF));
    write_s16(rdram, angles + 4, 0);
    call_game(rdram, ctx, math_rotate_vector, vector, angles);
    const int32_t side = read_s32(rdram, vector);
    const int32_t n = rounded_length(rdram, ctx, dx, dz) >> 1;
    // Only the sign of the turned x is used: for dx 6 and dz 8 the length rounds to 10, and the
    // pan is 5 or -5.
    return side > 0 ? n : side < 0 ? -n : 0;
}

void place_eye(uint8_t* rdram, uint32_t object, int32_t dist, int32_t yaw) {
    const int32_t c = fixed_cosine(rdram, yaw);
    const int32_t s = fixed_sine(rdram, yaw);
    const int32_t base = read(rdram, eye_base_distance);
    const int32_t run = read(rdram, eye_run);
    const Vector3 target = camera_target_vector(rdram);
    // Each fixed-point product is shifted right by 12; x and z are relative to the target, while y
    // is absolute, built from eye_base_y and the lift minus dist times eye_rise.
    const Vector3 eye = {
        target.x + (wrapping_product(base, c) >> 12) + (wrapping_product(dist, wrapping_product(run, c) >> 12) >> 12),
        read(rdram, eye_base_y) + read(rdram, lift) - (wrapping_product(dist, read(rdram, eye_rise)) >> 12),
        target.z + (wrapping_product(base, s) >> 12) + (wrapping_product(dist, wrapping_product(run, s) >> 12) >> 12),
    };
    write_vector(rdram, eye_address(object), eye);
}

void set_fighter_sides(uint8_t* rdram, int32_t old_yaw) {
    // A difference of exactly 0 counts as first_on_left.
    const bool first_on_left = signed_angle_difference(read(rdram, pair_angle_low), static_cast<int16_t>(old_yaw)) <= 0;
    const uint32_t first = read(rdram, fighter_side[0]);
    const uint32_t second = read(rdram, fighter_side[1]);
    const uint32_t flags = kernel::game_object::flags.offset;
    // The two fighters get opposite side bits, and the two controller records get opposite mirror
    // bytes.
    change_flags(rdram, first + flags, first_on_left ? side_bit : 0, first_on_left ? 0 : side_bit);
    change_flags(rdram, second + flags, first_on_left ? 0 : side_bit, first_on_left ? side_bit : 0);
    const uint32_t records = kernel::controller_records.address;
    write(rdram, records, kernel::controller_record::mirror, first_on_left ? 1 : 0);
    write(rdram, records + kernel::controller_record::size, kernel::controller_record::mirror, first_on_left ? 0 : 1);
}

void mark_background_for_replay(uint8_t* rdram) {
    const uint32_t options = read(rdram, kernel::frame_options);
    // A replay_flag of 0 sets the frozen bit; any other value clears it.
    write(rdram, kernel::frame_options, read(rdram, replay_flag) == 0 ? options | frame_flag_background_frozen
                                                                        : options & ~frame_flag_background_frozen);
}

int32_t zoom_goal(uint8_t* rdram) {
    const int32_t distance = read(rdram, pair_distance);
    if (distance <= zoom_free_distance) {
        return 0;
    }
    // With init's slope of 142813 and cap of 5230, a separation of 1000 gives 200 × 142813 >> 16 =
    // 435, well under the cap.
    return std::min(wrapping_product(distance - zoom_free_distance, read(rdram, zoom_slope)) >> 16,
                    read(rdram, zoom_cap));
}

uint32_t player_record_of(uint32_t player) {
    return fighting::player_records.address + fighting::player_record::size * player;
}

uint32_t fighter_object(uint8_t* rdram, uint32_t player) {
    return read(rdram, player_record_of(player), fighting::player_record::object);
}

void change_player_flags(uint8_t* rdram, uint32_t set, uint32_t clear) {
    for (uint32_t player = 0; player < 2; player++) {
        change_flags(rdram, player_record_of(player) + fighting::player_record::state_flags.offset, set, clear);
    }
}

void change_fighter_object_flags(uint8_t* rdram, uint32_t set, uint32_t clear) {
    for (uint32_t player = 0; player < 2; player++) {
        change_flags(rdram, fighter_object(rdram, player) + kernel::game_object::flags.offset, set, clear);
    }
}

uint16_t pressed_buttons(uint8_t* rdram, uint32_t player) {
    return read(rdram, kernel::controller_records.address + kernel::controller_record::size * player,
                kernel::controller_record::pressed);
}

void clear_controller_changes(uint8_t* rdram) {
    for (uint32_t player = 0; player < 2; player++) {
        // Only the changed field is zeroed; the pressed field is left as it is.
        write(rdram, kernel::controller_records.address + kernel::controller_record::size * player,
              kernel::controller_record::changed, 0);
    }
}

} // namespace quellmar::models
