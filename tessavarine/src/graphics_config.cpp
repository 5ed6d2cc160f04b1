/*
 * Holds one process-wide graphics configuration behind a mutex. set_graphics_config replaces it
 * and then calls the installed change hook while still holding that lock, and get_graphics_config
 * returns a copy. The hook therefore runs on the setter's thread, and it must not call
 * get_graphics_config or set_config_changed_hook, because that would lock the same non-recursive
 * mutex a second time.
 */
#include "tessavarine/graphics_config.h"

#include <mutex>

namespace tessavarine::renderer {
namespace {

// Every field is set here, so the config read before the first set has each option at its
// value-initialized enum and both numbers at 0.
GraphicsConfig zeroed_config() {
    GraphicsConfig config;
    config.developer_mode = false;
    config.res_option = Resolution{};
    config.wm_option = WindowMode{};
    config.hr_option = HUDRatioMode{};
    config.api_option = GraphicsApi{};
    config.ar_option = AspectRatio{};
    config.msaa_option = Antialiasing{};
    config.rr_option = RefreshRate{};
    config.hpfb_option = HighPrecisionFramebuffer{};
    config.rr_manual_value = 0;
    config.ds_option = 0;
    return config;
}

struct ConfigHolder {
    std::mutex mutex; // the configuration mutex: guards every field below
    GraphicsConfig config = zeroed_config();
    ConfigChangedHook* changed = nullptr;
};

ConfigHolder& holder() {
    static ConfigHolder instance;
    return instance;
}

} // namespace

// Compares every field one by one, so two configs are equal only when each option and both numbers
// match.
bool GraphicsConfig::operator==(const GraphicsConfig& other) const {
    return developer_mode == other.developer_mode && res_option == other.res_option && wm_option == other.wm_option &&
           hr_option == other.hr_option && api_option == other.api_option && ar_option == other.ar_option &&
           msaa_option == other.msaa_option && rr_option == other.rr_option && hpfb_option == other.hpfb_option &&
           rr_manual_value == other.rr_manual_value && ds_option == other.ds_option;
}

void set_graphics_config(const GraphicsConfig& config) {
    ConfigHolder& h = holder();
    std::lock_guard lock(h.mutex);
    h.config = config;
    if (h.changed != nullptr) {
        h.changed();
    }
}

GraphicsConfig get_graphics_config() {
    ConfigHolder& h = holder();
    std::lock_guard lock(h.mutex);
    return h.config;
}

void set_config_changed_hook(ConfigChangedHook* hook) {
    ConfigHolder& h = holder();
    std::lock_guard lock(h.mutex);
    h.changed = hook;
}

} // namespace tessavarine::renderer
