/*
 * Holds the host and menu callback tables that the UI calls out through; the setters install them
 * by value and the getters return references. The helpers here fall back to defaults when the host
 * leaves a callback null.
 */
#include "morvexui/ui_host.h"
#include "morvexui/ui_menus.h"

namespace morvexui {

namespace {
// Written once by the composition root before the renderer starts; read after
// without a lock.
UiHost installed_host;
UiMenus installed_menus;
} // namespace

void set_ui_host(const UiHost& host) { installed_host = host; }
const UiHost& ui_host() { return installed_host; }

void set_ui_menus(const UiMenus& menus) { installed_menus = menus; }
const UiMenus& ui_menus() { return installed_menus; }

// Without a host getter, names resolve under a relative assets directory.
std::filesystem::path asset_path(const char* name) {
    return installed_host.get_asset_path != nullptr ? installed_host.get_asset_path(name)
                                                    : std::filesystem::path("assets") / name;
}

SDL_Window* host_window() { return installed_host.get_window != nullptr ? installed_host.get_window() : nullptr; }

// The fallback is wall-clock microseconds since the epoch.
std::chrono::microseconds host_now() {
    if (installed_host.now != nullptr) return installed_host.now();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
}

} // namespace morvexui
