// Settings, window and renderer queries of the patch code.
#include "morvex_abi/o32.h"
#include "morvexui/ui_state.h"
#include "pellnor/patch_functions.h"
#include "pellnor/renderer_capabilities.h"
#include "pellnor/settings_store.h"
#include "tessavarine/events.h"
#include "tessavarine/graphics_config.h"

namespace {

void return_flag(morvex_context* ctx, bool set) { morvex::return_u32_zero_extended(ctx, set ? 1u : 0u); }

} // namespace

extern "C" {

// The game's own ratio, widened to the window's when the aspect option is
// Expand and the window is wider. A window without height (none yet, or
// minimised to nothing) has no ratio: the game keeps its own.
void morvex_get_target_aspect_ratio(uint8_t*, morvex_context* ctx) {
    const float original = ctx->f12.fl;
    float target = original;
    if (tessavarine::renderer::get_graphics_config().ar_option == tessavarine::renderer::AspectRatio::Expand) {
        int width = 0;
        int height = 0;
        morvexui::get_window_size(width, height);
        if (height > 0 && width > 0) {
            const float window_ratio = static_cast<float>(width) / static_cast<float>(height);
            target = window_ratio < original ? original : window_ratio;
        }
    }
    morvex::return_f32(ctx, target);
}

// a0 is the number of VIs per game frame: 60 / a0 is the game's own rate.
void morvex_get_target_framerate(uint8_t*, morvex_context* ctx) {
    const int32_t vis_per_frame = static_cast<int32_t>(morvex::a0(ctx));
    const int32_t original = vis_per_frame == 0 ? 0 : 60 / vis_per_frame;
    morvex::return_u32(ctx, tessavarine::get_target_framerate(static_cast<uint32_t>(original)));
}

void morvex_get_targeting_mode(uint8_t*, morvex_context* ctx) {
    morvex::return_u32(ctx, static_cast<uint32_t>(pellnor::get_targeting_mode()));
}

// Volumes as fractions; a stored value outside 0..100 reads as its bound.
void morvex_get_bgm_volume(uint8_t*, morvex_context* ctx) {
    morvex::return_f32(ctx, pellnor::percent_fraction(pellnor::get_bgm_volume()));
}

void morvex_get_sfx_volume(uint8_t*, morvex_context* ctx) {
    morvex::return_f32(ctx, pellnor::percent_fraction(pellnor::get_sfx_volume()));
}

void morvex_get_voice_volume(uint8_t*, morvex_context* ctx) {
    morvex::return_f32(ctx, pellnor::percent_fraction(pellnor::get_voice_volume()));
}

void morvex_get_low_health_beeps_enabled(uint8_t*, morvex_context* ctx) {
    return_flag(ctx, pellnor::get_low_health_beeps_enabled());
}

void morvex_get_film_grain_enabled(uint8_t*, morvex_context* ctx) {
    return_flag(ctx, pellnor::get_film_grain_mode() == pellnor::FilmGrainMode::On);
}

void morvex_get_invert_y_axis_mode(uint8_t*, morvex_context* ctx) {
    return_flag(ctx, pellnor::get_invert_y_axis_mode() == pellnor::AimInvertMode::On);
}

void morvex_get_radio_comm_box_mode(uint8_t*, morvex_context* ctx) {
    return_flag(ctx, pellnor::get_radio_comm_box_mode() == pellnor::RadioBoxMode::Expand);
}

void morvex_get_inverted_axes(uint8_t*, morvex_context*) { static_cast<void>(pellnor::get_radio_comm_box_mode()); }

void morvex_get_analog_inverted_axes(uint8_t*, morvex_context*) {
    static_cast<void>(pellnor::get_analog_camera_invert_mode());
}

void morvex_get_window_resolution(uint8_t* rdram, morvex_context* ctx) {
    int width = 0;
    int height = 0;
    morvexui::get_window_size(width, height);
    morvex::write_s32(rdram, morvex::a0(ctx), width);
    morvex::write_s32(rdram, morvex::a1(ctx), height);
}

void morvex_get_resolution_scale(uint8_t*, morvex_context* ctx) {
    morvex::return_f32(ctx, tessavarine::get_resolution_scale());
}

void morvex_high_precision_fb_enabled(uint8_t*, morvex_context* ctx) {
    return_flag(ctx, pellnor::renderer::VeskHighPrecisionFBEnabled());
}

} // extern "C"
