#pragma once
// Background layers as the modes make them: bg_layer_create with its seven
// words, and the two parallax layers of a stage.

#include <cstdint>

#include "game_common/call.h"

namespace quellmar::modes {

// Layer flags: the top-left pixel's colour stays (it does not become the
// transparent key); drawn in the foreground list, without horizontal scroll.
inline constexpr uint32_t layer_keeps_palette = 0x1;
inline constexpr uint32_t layer_foreground = 0x2;

struct Layer {
    uint32_t name;
    int32_t x;
    int32_t y;
    int32_t x_parallax; // 16.16
    int32_t y_parallax; // 16.16
    uint32_t flags;
    uint32_t tag;
};

// v0 of bg_layer_create: the layer, 0 when it could not be made.
uint32_t create_layer(uint8_t* rdram, morvex_context* ctx, const Layer& layer);

// A stage's background (layer flags 0) and foreground (flags 1), both with
// full vertical parallax.
struct StageLayers {
    uint32_t back_name;
    int32_t back_y;
    uint32_t front_name;
    int32_t front_y;
    int32_t back_parallax = 0x2000;
    int32_t front_parallax = 0x1000;
};

// Creates the back layer, then the front one; returns the back layer.
uint32_t create_stage_layers(uint8_t* rdram, morvex_context* ctx, const StageLayers& stage, uint32_t tag);

// The height (+4) of a layer's image, 0 for a layer that was not made.
int32_t layer_height(uint8_t* rdram, uint32_t layer);

} // namespace quellmar::modes
