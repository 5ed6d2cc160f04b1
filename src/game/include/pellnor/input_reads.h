#pragma once
// Reads of the polled input: one binding as a digital or analog value, the
// stick deadzone, the right stick and the aiming sums of gyro and mouse. Each
// game poll takes one snapshot of the key array, the open controllers and the
// motion sums; button and axis values are read live from SDL. Game thread.

#include <span>

#include "pellnor/input_bindings.h"

namespace morvex {

// Snapshot for the coming reads (the runtime's poll callback).
void poll_inputs();

// 0..1. A key or button reads 1 when held; an axis direction reads its
// deflection that way, summed over the open controllers and clamped.
float get_input_analog(const InputField& field);
// The sum of the bindings' values, clamped to 0..1; 0 for none.
float get_input_analog(std::span<const InputField> fields);
// Held; an axis direction counts from half its range.
bool get_input_digital(const InputField& field);
bool get_input_digital(std::span<const InputField> fields);

// Per axis (a square deadzone): values within the "joystick_deadzone" setting
// read 0, the rest is stretched to keep the full range.
void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);
// The right stick of every open controller (SDL's sign: y positive down),
// after the deadzone; not affected by suppression.
void get_right_analog(float* x, float* y);
// While set, bindings to the right stick read as released.
void set_right_analog_suppressed(bool suppressed);

// Sums over the last poll period times the sensitivity setting: gyro rates in
// degrees per second, mouse motion in pixels.
void get_gyro_deltas(float* x, float* y);
void get_mouse_deltas(float* x, float* y);

} // namespace morvex
