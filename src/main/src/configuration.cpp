#include "pellnor/configuration.h"

#include "morvexui/menus.h"
#include "morvexui/ui_api.h"
#include "pellnor/audio_output.h"
#include "pellnor/debug_harness.h"
#include "pellnor/game_description.h"
#include "pellnor/input_reads.h"
#include "pellnor/message_box.h"
#include "pellnor/vesk_context.h"
#include "pellnor/rumble.h"
#include "pellnor/window.h"

namespace pellnor {

morvex::Configuration make_configuration(const morvex::Version& version) {
    morvex::Configuration config;
    config.project_version = version;
    config.rsp_callbacks.get_rsp_microcode = get_rsp_microcode;
    config.renderer_callbacks.create_render_context = renderer::create_render_context;
    config.audio_callbacks.queue_samples = queue_samples;
    config.audio_callbacks.get_frames_remaining = get_frames_remaining;
    config.audio_callbacks.set_frequency = set_frequency;
    config.gfx_callbacks.create_gfx = create_gfx;
    config.gfx_callbacks.create_window = create_window;
    config.gfx_callbacks.update_gfx = update_gfx;
    config.input_callbacks.poll_input = morvex::poll_inputs;
    // The harness's read: a running script stands in for controller 0.
    config.input_callbacks.get_input = quellmar::debug::get_input;
    config.input_callbacks.set_rumble = morvex::set_rumble;
    config.input_callbacks.get_connected_device_info = morvex::get_connected_device_info;
    // The script's step, then the rumble ramp, once per VI.
    config.events_callbacks.vi_callback = quellmar::debug::on_vi;
    config.events_callbacks.gfx_init_callback = morvexui::update_supported_options;
    // Mods' UI callbacks run once per game frame, on the game thread that swaps.
    config.events_callbacks.game_frame_callback = morvexui::run_ui_callbacks_at_frame;
    config.error_handling_callbacks.message_box = show_message_box;
    config.threads_callbacks.get_game_thread_name = get_game_thread_name;
    // Timer, SP, SI and DP messages that find their queue full wait for room;
    // AI, VI and PI messages are dropped.
    config.message_queue_control = {true, true, true, false, false, false, true};
    return config;
}

} // namespace pellnor
