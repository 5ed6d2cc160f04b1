#pragma once
// What every scene with fighters does to them: held and driven by their
// scene animation rather than by the controllers, with the camera framing the
// featured fighter; and the scene's scrolling text layer.

#include <cstdint>

#include "game_common/call.h"

namespace quellmar::modes {

// Start checks off, both controllers cleared and on, the round not over, both
// fighters held and their upper-body tracking stopped.
void prepare_scene_fighters(uint8_t* rdram);

// The featured fighter's object in the middle of the stage facing the camera
// (yaw 0x400).
void place_featured(uint8_t* rdram, uint32_t object);
// The other fighter's object out of view and hidden.
void place_offstage(uint8_t* rdram, uint32_t object);

// The scene's scrolling text layer and the height its image had.
void set_scroll_layer(uint8_t* rdram, uint32_t layer);

inline constexpr int16_t facing_camera = 0x400;
inline constexpr int16_t facing_away = 0xC00;

} // namespace quellmar::modes
