/*
 * Converts the renderer's graphics configuration to and from JSON and saves or loads it through
 * the backup-aware settings files. Writing puts every field under a fixed key. Reading takes each
 * key through from_or_default with the matching field of a default GraphicsConfig.
 * load_graphics_config replaces the live configuration only after the file was read.
 */
#include "pellnor/graphics_config_file.h"

#include <nlohmann/json.hpp>

#include "pellnor/json_values.h"
#include "pellnor/settings_files.h"

namespace tessavarine::renderer {
namespace {

// The text for each option value, handed with its enum to PELLNOR_ENUM_JSON below; changing an
// entry changes what is written to and looked for in settings files.
constexpr std::array<std::string_view, 3> resolution_names{"Original", "Original2x", "Auto"};
constexpr std::array<std::string_view, 2> window_mode_names{"Windowed", "Fullscreen"};
constexpr std::array<std::string_view, 3> hud_ratio_names{"Original", "Clamp16x9", "Full"};
constexpr std::array<std::string_view, 4> graphics_api_names{"Auto", "D3D12", "Vulkan", "Metal"};
constexpr std::array<std::string_view, 3> aspect_ratio_names{"Original", "Expand", "Manual"};
constexpr std::array<std::string_view, 4> antialiasing_names{"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr std::array<std::string_view, 3> refresh_rate_names{"Original", "Display", "Manual"};
constexpr std::array<std::string_view, 3> high_precision_names{"Auto", "On", "Off"};

} // namespace

PELLNOR_ENUM_JSON(Resolution, resolution_names)
PELLNOR_ENUM_JSON(WindowMode, window_mode_names)
PELLNOR_ENUM_JSON(HUDRatioMode, hud_ratio_names)
PELLNOR_ENUM_JSON(GraphicsApi, graphics_api_names)
PELLNOR_ENUM_JSON(AspectRatio, aspect_ratio_names)
PELLNOR_ENUM_JSON(Antialiasing, antialiasing_names)
PELLNOR_ENUM_JSON(RefreshRate, refresh_rate_names)
PELLNOR_ENUM_JSON(HighPrecisionFramebuffer, high_precision_names)

} // namespace tessavarine::renderer

namespace tessavarine {

using pellnor::from_or_default;

void to_json(nlohmann::json& out, const renderer::GraphicsConfig& config) {
    // The keys here must match those read in from_json; both sides list the same eleven keys.
    out = nlohmann::json{
        {"developer_mode", config.developer_mode}, {"res_option", config.res_option},
        {"wm_option", config.wm_option},           {"hr_option", config.hr_option},
        {"api_option", config.api_option},         {"ar_option", config.ar_option},
        {"msaa_option", config.msaa_option},       {"rr_option", config.rr_option},
        {"hpfb_option", config.hpfb_option},       {"rr_manual_value", config.rr_manual_value},
        {"ds_option", config.ds_option},
    };
}

void from_json(const nlohmann::json& in, renderer::GraphicsConfig& config) {
    // A default-built config supplies each fallback, so a field read from its default gets the
    // same value that reset_graphics_options would give.
    const renderer::GraphicsConfig defaults;
    config.res_option = from_or_default(in, "res_option", defaults.res_option);
    config.wm_option = from_or_default(in, "wm_option", defaults.wm_option);
    config.hr_option = from_or_default(in, "hr_option", defaults.hr_option);
    config.api_option = from_or_default(in, "api_option", defaults.api_option);
    config.ds_option = from_or_default(in, "ds_option", defaults.ds_option);
    config.ar_option = from_or_default(in, "ar_option", defaults.ar_option);
    config.msaa_option = from_or_default(in, "msaa_option", defaults.msaa_option);
    config.rr_option = from_or_default(in, "rr_option", defaults.rr_option);
    config.hpfb_option = from_or_default(in, "hpfb_option", defaults.hpfb_option);
    config.rr_manual_value = from_or_default(in, "rr_manual_value", defaults.rr_manual_value);
    config.developer_mode = from_or_default(in, "developer_mode", defaults.developer_mode);
}

} // namespace tessavarine

namespace pellnor {

// Resetting installs a default-built GraphicsConfig as the live one.
void reset_graphics_options() { tessavarine::renderer::set_graphics_config(tessavarine::renderer::GraphicsConfig()); }

nlohmann::json graphics_config_json() {
    nlohmann::json root;
    // Reads the live config at call time; the returned JSON is its own value, not tied to later
    // changes.
    tessavarine::to_json(root, tessavarine::renderer::get_graphics_config());
    return root;
}

bool save_graphics_config(const std::filesystem::path& path) {
    return save_json_with_backups(path, graphics_config_json());
}

bool load_graphics_config(const std::filesystem::path& path) {
    nlohmann::json root;
    // On a failed read the live config is left as it was.
    if (!read_json_with_backups(path, root)) {
        return false;
    }
    tessavarine::renderer::GraphicsConfig config;
    // The config is filled completely before it is passed to set_graphics_config.
    tessavarine::from_json(root, config);
    tessavarine::renderer::set_graphics_config(config);
    return true;
}

} // namespace pellnor
