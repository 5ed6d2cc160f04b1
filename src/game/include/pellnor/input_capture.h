#pragma once
// Capture of a new binding for the controls menu, and who may use the input
// right now. Capture is a three-state machine: not capturing, capturing for the
// controller, capturing for the keyboard. The event filter publishes the first
// fitting press as the captured binding and ends the capture; while a capture
// runs the UI receives no events. Any thread; every state is a sequentially
// consistent atomic.

#include "pellnor/input_bindings.h"

namespace morvex {

// Clears the captured binding, then starts capturing for the device.
void start_scanning_input(InputDevice device);
void stop_scanning_input();
// Ends the capture, then publishes the binding.
void set_scanned_input(InputField field);
// The captured binding, handed out once (later calls give the unbound field
// until the next capture).
InputField get_scanned_input();
// The device being captured for, or none.
bool is_scanning_input();
bool is_scanning_device(InputDevice device);

// True while a capture runs: the UI ignores its own input events then.
bool all_input_disabled();
// True while a UI document takes the input: the game's pad reads empty.
bool game_input_disabled();

} // namespace morvex

namespace morvexui {

// Whether the UI wants the pointer shown; the pump applies it.
void set_cursor_visible(bool visible);
bool is_cursor_visible();

} // namespace morvexui
