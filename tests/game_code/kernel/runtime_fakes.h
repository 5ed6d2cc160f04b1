#pragma once
// Stand-ins for the code the game thread reaches after boot that is not written
// yet: each scenario gives the mode manager and the audio frame their bodies.

#include <cstdint>
#include <functional>

#include "morvex_abi/context.h"

namespace quellmar::test {

using GuestBody = std::function<void(uint8_t* rdram, morvex_context* ctx)>;

// game_mode_manager runs this on the game thread.
void set_mode_manager_body(GuestBody body);
// func_80021338 (the audio frame) runs this; without one it returns 0.
void set_audio_frame_body(GuestBody body);
// Makes the boot code's threads findable at their N64 addresses.
void register_boot_functions();

} // namespace quellmar::test
