#pragma once
// What the UI framework needs from the application shell, which it does not
// link: the shell fills this record from the composition root before the
// renderer starts. A null entry means the shell has nothing to offer there, and
// the UI does without (no window, default settings, no binding capture).
#include <chrono>
#include <cstdint>
#include <filesystem>

struct SDL_Window;

namespace morvexui {

// The three menu inputs of the controller (game inputs TOGGLE_MENU, ACCEPT_MENU, APPLY_MENU).
enum class MenuInput : uint32_t { ToggleMenu = 18, AcceptMenu = 19, ApplyMenu = 20 };

struct UiHost {
    // The application's window (main thread creates it before the renderer starts).
    SDL_Window* (*get_window)() = nullptr;
    // The bundle's asset folder joined with name.
    std::filesystem::path (*get_asset_path)(const char* name) = nullptr;
    // 0 On, 1 Off: whether controllers are read while the window is in the background.
    uint32_t (*get_background_input_mode)() = nullptr;
    bool (*get_debug_mode_enabled)() = nullptr;
    // Whether one of the controller bindings of a menu input is this controller button.
    bool (*menu_button_matches)(MenuInput input, int button) = nullptr;
    // True while the controls menu captures a binding: the UI ignores its own input.
    bool (*all_input_disabled)() = nullptr;
    // The binding a capture produced (the shell's 64-bit binding word), 0 when none;
    // each binding is handed out once.
    uint64_t (*take_scanned_input)() = nullptr;
    void (*set_cursor_visible)(bool visible) = nullptr;
    // The clock of controller navigation repeats; null: the system clock.
    std::chrono::microseconds (*now)() = nullptr;
};

// Before the renderer starts (the record is read afterwards without a lock).
void set_ui_host(const UiHost& host);
const UiHost& ui_host();

// Helpers over the record with the defaults of a missing entry.
std::filesystem::path asset_path(const char* name);
SDL_Window* host_window();
std::chrono::microseconds host_now();

} // namespace morvexui
