/*
 * Registers the game's settings getters as base exports under their own names, so code that looks
 * them up by name reaches these functions. The table pairs each name with the function of the same
 * name.
 */
#include "morvex/base_exports.h"
#include "pellnor/patch_functions.h"

namespace pellnor {

void register_game_setting_exports() {
    struct Export {
        const char* name;
        morvex_func_t* function;
    };
    // Claimed in this order.
    static constexpr Export exports[] = {
        {"morvex_get_target_aspect_ratio", morvex_get_target_aspect_ratio},
        {"morvex_get_target_framerate", morvex_get_target_framerate},
        {"morvex_get_film_grain_enabled", morvex_get_film_grain_enabled},
        {"morvex_get_invert_y_axis_mode", morvex_get_invert_y_axis_mode},
        {"morvex_get_radio_comm_box_mode", morvex_get_radio_comm_box_mode},
        {"morvex_get_camera_inputs", morvex_get_camera_inputs},
        {"morvex_get_targeting_mode", morvex_get_targeting_mode},
        {"morvex_get_bgm_volume", morvex_get_bgm_volume},
        {"morvex_get_low_health_beeps_enabled", morvex_get_low_health_beeps_enabled},
        {"morvex_get_gyro_deltas", morvex_get_gyro_deltas},
        {"morvex_get_mouse_deltas", morvex_get_mouse_deltas},
        {"morvex_get_inverted_axes", morvex_get_inverted_axes},
        {"morvex_get_analog_inverted_axes", morvex_get_analog_inverted_axes},
    };
    // Entries are handed to register_base_export one by one, front to back, each pair as it
    // stands.
    for (const Export& entry : exports) {
        morvex::overlays::register_base_export(entry.name, entry.function);
    }
}

} // namespace pellnor
