#pragma once
// Host functions that the port's patch code and mods call in translated form:
// each reads its arguments from the register record (a0..a3, f12, f14) and
// leaves its result in v0 (sign-extended unless noted) or f0. A pointer
// argument is an N64 address; the values written through it are 32-bit words
// in RDRAM's host-order word convention. They run on game threads.

#include <cstdint>

#include "morvex_abi/context.h"

extern "C" {

// patch_settings.cpp: the user's settings and the window, read at each call.
void morvex_get_target_aspect_ratio(uint8_t* rdram, morvex_context* ctx);
void morvex_get_target_framerate(uint8_t* rdram, morvex_context* ctx);
void morvex_get_targeting_mode(uint8_t* rdram, morvex_context* ctx);
void morvex_get_bgm_volume(uint8_t* rdram, morvex_context* ctx);
void morvex_get_sfx_volume(uint8_t* rdram, morvex_context* ctx);
void morvex_get_voice_volume(uint8_t* rdram, morvex_context* ctx);
void morvex_get_low_health_beeps_enabled(uint8_t* rdram, morvex_context* ctx);
void morvex_get_film_grain_enabled(uint8_t* rdram, morvex_context* ctx);
void morvex_get_invert_y_axis_mode(uint8_t* rdram, morvex_context* ctx);
void morvex_get_radio_comm_box_mode(uint8_t* rdram, morvex_context* ctx);
// Nothing decides yet which values these should give: they read their setting
// and leave every register and RDRAM as they were.
void morvex_get_inverted_axes(uint8_t* rdram, morvex_context* ctx);
void morvex_get_analog_inverted_axes(uint8_t* rdram, morvex_context* ctx);
void morvex_get_window_resolution(uint8_t* rdram, morvex_context* ctx);
void morvex_get_resolution_scale(uint8_t* rdram, morvex_context* ctx);
void morvex_high_precision_fb_enabled(uint8_t* rdram, morvex_context* ctx);

// patch_inputs.cpp: aiming and camera input.
void morvex_get_gyro_deltas(uint8_t* rdram, morvex_context* ctx);
void morvex_get_mouse_deltas(uint8_t* rdram, morvex_context* ctx);
// The right stick with a radial deadzone of 0.05 over the per-axis one.
void morvex_get_camera_inputs(uint8_t* rdram, morvex_context* ctx);
void morvex_set_right_analog_suppressed(uint8_t* rdram, morvex_context* ctx);
void morvex_update_inputs(uint8_t* rdram, morvex_context* ctx);

// patch_system.cpp: text output, quitting, time, maths, overlays and the
// debug page's requests.
void morvex_puts(uint8_t* rdram, morvex_context* ctx);
void morvex_exit(uint8_t* rdram, morvex_context* ctx);
// Microseconds since program start, wrapping after 2^32.
void morvex_time_us(uint8_t* rdram, morvex_context* ctx);
void morvex_powf(uint8_t* rdram, morvex_context* ctx);
void morvex_load_overlays(uint8_t* rdram, morvex_context* ctx);
void morvex_get_pending_warp(uint8_t* rdram, morvex_context* ctx);
void morvex_get_pending_set_time(uint8_t* rdram, morvex_context* ctx);
// The SDK's cause-register read: always 0.
void __osGetCause_morvex(uint8_t* rdram, morvex_context* ctx);
// 64-bit arithmetic shift right of a0:a1 by (a2:a3) & 63, result in v0:v1.
void __ll_rshift_morvex(uint8_t* rdram, morvex_context* ctx);
}

namespace pellnor {

// The thirteen game-setting queries mods import by name, registered as base
// exports in their fixed order (the first registration of a name wins).
void register_game_setting_exports();

} // namespace pellnor
