#pragma once
// The game's one N64 pad, built from the bindings each time the game reads
// its controller (game thread).

#include <cstdint>

namespace morvex {

// Button mask and stick (each axis -1..1, y positive up) of controller 0 from
// the keyboard and controller bindings; false for any other controller. While a
// UI document takes the input the pad reads empty. A fully deflected stick gives
// 0.65, the N64 stick's usual reach; keyboard and controller add up.
bool get_n64_input(int controller, uint16_t* buttons, float* x, float* y);

} // namespace morvex
