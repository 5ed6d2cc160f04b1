#pragma once
// What the camera's routines share: the camera object and its single task
// (whose callback is the current mode), eye and target vectors, the look-at
// and view-projection of a framing, the eye placed around the target, the
// fighters' sides, and the fighter records the camera reads.

#include <cstdint>

#include "game_common/call.h"

namespace quellmar::models {

inline constexpr int32_t stage_floor_target_y = -480;
inline constexpr uint32_t confirm_button = 0x800;

// Player state flags: the fighter is held (in another's grab); frozen.
inline constexpr uint32_t flag_held = 0x400000;
inline constexpr uint32_t player_frozen = 0x100000;
// A fighter object's flag while its outro plays.
inline constexpr uint32_t fighter_in_outro = 0x200000;
// frame_options: the background stays as it is.
inline constexpr uint32_t frame_flag_background_frozen = 0x20;

struct Vector3 {
    int32_t x, y, z;
};

Vector3 read_vector(uint8_t* rdram, uint32_t address);
void write_vector(uint8_t* rdram, uint32_t address, const Vector3& v);

uint32_t camera(uint8_t* rdram);
uint32_t eye_address(uint32_t object);
Vector3 camera_target_vector(uint8_t* rdram);
void set_camera_target(uint8_t* rdram, const Vector3& v);

// The camera's mode: the callback of its current task.
uint32_t camera_task(uint8_t* rdram, uint32_t object);
void set_camera_mode(uint8_t* rdram, uint32_t object, uint32_t mode);

// The camera animation: the first entry of the camera model's animation table
// (0 = none runs).
uint32_t camera_animation_entry(uint8_t* rdram, uint32_t object);
bool camera_animation_running(uint8_t* rdram, uint32_t object);

// True when the eye's and the target's x and z are all 0: no view is built.
bool framing_on_axis(const Vector3& eye, const Vector3& target);

// guPerspectiveF into persp_mtx from the camera's field of view, 4:3, its
// planes and scale; the normaliser goes to the halfword at `normaliser`.
void build_perspective(uint8_t* rdram, morvex_context* ctx, uint32_t normaliser);

// guLookAtF into `matrix` with the up vector (0, -1, 0).
void look_at(uint8_t* rdram, morvex_context* ctx, uint32_t matrix, const float (&eye)[3], const float (&target)[3]);

// look_at_mtx from eye and target (both lifted by `height` on y), up (0, -1, 0),
// then view_proj_mtx = look_at_mtx × persp_mtx.
void build_view(uint8_t* rdram, morvex_context* ctx, const Vector3& eye, const Vector3& target, int32_t height);

// sqrtf(dx² + dz²) (32-bit integer sum) plus 0.5 in double, truncated.
int32_t rounded_length(uint8_t* rdram, morvex_context* ctx, int32_t dx, int32_t dz);

// Half the length of a target move, signed by the side the move goes to on
// screen: (dx, 0, -dz) turned by the view's yaw; 0 for a move straight in
// depth.
int32_t background_pan(uint8_t* rdram, morvex_context* ctx, int32_t dx, int32_t dz);

// The eye around the target at heading `yaw`: the base distance plus `dist`
// along the pitch, raised by the lift.
void place_eye(uint8_t* rdram, uint32_t object, int32_t dist, int32_t yaw);

// Which fighter stands on which side of the view, from the pair's heading and
// the camera heading before this frame's turn; sets the side bits and the
// controllers' mirror bytes.
void set_fighter_sides(uint8_t* rdram, int32_t old_yaw);

// Outside a replay the frame flags freeze the background (the camera's
// update then leaves it); during one they do not.
void mark_background_for_replay(uint8_t* rdram);

// The zoom the fighters' separation asks for: none up to 800 units, then the
// zoom slope's share of the excess, at most the zoom cap.
int32_t zoom_goal(uint8_t* rdram);

// The two fighters' player records and game objects.
uint32_t player_record_of(uint32_t player);
uint32_t fighter_object(uint8_t* rdram, uint32_t player);
void change_player_flags(uint8_t* rdram, uint32_t set, uint32_t clear);
void change_fighter_object_flags(uint8_t* rdram, uint32_t set, uint32_t clear);

// The controllers' newly pressed buttons, and their changed bytes cleared.
uint16_t pressed_buttons(uint8_t* rdram, uint32_t player);
void clear_controller_changes(uint8_t* rdram);

} // namespace quellmar::models
