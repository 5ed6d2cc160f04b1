/*
 * Builds background layers by writing a Layer's seven words as call arguments inside a reserved
 * guest stack frame, then calling bg_layer_create and returning its v0. create_stage_layers makes
 * a stage's back layer and then its front layer under one tag, and layer_height treats a zero
 * layer address as having no height.
 */
#include "layers.h"

#include "mode_records.h"

namespace quellmar::modes {

namespace {

constexpr int32_t full_parallax = 0x10000;
constexpr uint32_t back_flags = 0;
constexpr uint32_t front_flags = 1;
constexpr uint32_t call_frame_bytes = 0x20; // home words and the three stack words

} // namespace

uint32_t create_layer(uint8_t* rdram, morvex_context* ctx, const Layer& layer) {
    // The frame is reserved before the arguments are written, since the words past the register
    // arguments go into it.
    GuestFrame frame(ctx, call_frame_bytes);
    CallArguments(rdram, ctx)
        .u32(layer.name)
        .s32(layer.x)
        .s32(layer.y)
        .s32(layer.x_parallax)
        .s32(layer.y_parallax)
        .u32(layer.flags)
        .u32(layer.tag);
    bg_layer_create(rdram, ctx);
    return result_u32(ctx);
}

uint32_t create_stage_layers(uint8_t* rdram, morvex_context* ctx, const StageLayers& stage, uint32_t tag) {
    const uint32_t back = create_layer(
        rdram, ctx, {stage.back_name, 0, stage.back_y, stage.back_parallax, full_parallax, back_flags, tag});
    // The front layer's result is dropped, so a failure here is not reported.
    create_layer(rdram, ctx,
                 {stage.front_name, 0, stage.front_y, stage.front_parallax, full_parallax, front_flags, tag});
    return back;
}

int32_t layer_height(uint8_t* rdram, uint32_t layer) {
    return layer != 0 ? static_cast<int32_t>(read(rdram, layer, kernel::bg_layer::height)) : 0;
}

} // namespace quellmar::modes
