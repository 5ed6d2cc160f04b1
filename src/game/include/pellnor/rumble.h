#pragma once
// The game's one pad and its rumble pak. The game switches the motor on and
// off; once per VI the level ramps towards that and every open controller's
// high-frequency motor is set to it, scaled by the "rumble_strength" setting.

#include "tessavarine/input.h"

namespace morvex {

// Runtime callback (game thread): only controller 0 rumbles.
void set_rumble(int controller, bool on);
// VI thread, once per VI: up by 0.17 a VI while on (full after 6 VIs), else
// down geometrically, eased with smoothstep.
void update_rumble();
// Runtime callback: controller 0 is an N64 controller with a rumble pak
// whether or not an SDL controller is open; the others are absent.
tessavarine::input::connected_device_info_t get_connected_device_info(int controller);

} // namespace morvex
