// Aiming and camera input for the patch code.
#include <cmath>

#include "morvex_abi/o32.h"
#include "pellnor/input_reads.h"
#include "pellnor/patch_functions.h"

namespace {

// Radial deadzone of the camera stick, on top of the settings' per-axis one.
constexpr float camera_deadzone = 0.05f;

void write_pair(uint8_t* rdram, const morvex_context* ctx, float x, float y) {
    morvex::write_f32(rdram, morvex::a0(ctx), x);
    morvex::write_f32(rdram, morvex::a1(ctx), y);
}

} // namespace

extern "C" {

void morvex_get_gyro_deltas(uint8_t* rdram, morvex_context* ctx) {
    float x = 0.0f;
    float y = 0.0f;
    morvex::get_gyro_deltas(&x, &y);
    write_pair(rdram, ctx, x, y);
}

void morvex_get_mouse_deltas(uint8_t* rdram, morvex_context* ctx) {
    float x = 0.0f;
    float y = 0.0f;
    morvex::get_mouse_deltas(&x, &y);
    write_pair(rdram, ctx, x, y);
}

// y keeps SDL's sign (positive when pushed down); the patch code applies the
// invert settings itself.
void morvex_get_camera_inputs(uint8_t* rdram, morvex_context* ctx) {
    float x = 0.0f;
    float y = 0.0f;
    morvex::get_right_analog(&x, &y);
    const float magnitude = std::sqrt(x * x + y * y);
    if (magnitude < camera_deadzone) {
        write_pair(rdram, ctx, 0.0f, 0.0f);
        return;
    }
    const float scale = (magnitude - camera_deadzone) / (1.0f - camera_deadzone);
    write_pair(rdram, ctx, x / magnitude * scale, y / magnitude * scale);
}

void morvex_set_right_analog_suppressed(uint8_t*, morvex_context* ctx) {
    morvex::set_right_analog_suppressed(morvex::a0(ctx) != 0);
}

void morvex_update_inputs(uint8_t*, morvex_context*) { morvex::poll_inputs(); }

} // extern "C"
