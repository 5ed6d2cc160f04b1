// The graphics page edits a pending copy of the runtime's graphics
// configuration; the runtime gets it only when the user applies it (the Apply
// button, F, the closing prompt) or toggles full screen.
#include "config_models.h"
#include "option_binding.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_state.h"

#include "tessavarine/events.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/timers.h"

namespace morvexui {

namespace {

using tessavarine::renderer::GraphicsConfig;
using tessavarine::renderer::Resolution;

// Guarded by ui_state_mutex: the UI thread edits them through the page, the
// main thread (full-screen toggle) and the Gfx Thread (graphics start-up)
// replace them with the lock held.
GraphicsConfig new_options;
// Set only by update_supported_options from the host's maximum MSAA level; the page reads them to
// decide which antialiasing choices to offer.
bool msaa2x_supported = false;
bool msaa4x_supported = false;
bool msaa8x_supported = false;
bool sample_positions_supported = false;

// Hint text for applying when controller glyphs are not active.
constexpr const char* keyboard_apply = " \uFF26";

// The field is read as uint32_t and written back cast to E. also_dirty names a variable computed
// from this field, as with res_option, whose change alters what ds_option reports.
template <typename E>
void bind_graphics_option(uikit::DataModelConstructor& constructor, const char* name, OptionTexts texts,
                          E GraphicsConfig::*field, const char* also_dirty = nullptr) {
    bind_option(
        constructor, name, texts, [field] { return uint32_t(new_options.*field); },
        [field, also_dirty](uint32_t value) {
            new_options.*field = E(value);
            if (also_dirty != nullptr) config_models().graphics.dirty_variable(also_dirty);
        });
}

// What the chosen resolution and downsampling amount to; no value where the
// pair has no description.
uikit::Variant downsampling_info() {
    const int factor = new_options.ds_option;
    switch (new_options.res_option) {
    case Resolution::Original:
        if (factor == 2) return "Rendered in 480p and scaled to 240p";
        if (factor == 4) return "Rendered in 960p and scaled to 240p";
        return {};
    case Resolution::Original2x:
        if (factor == 2) return "Rendered in 960p and scaled to 480p";
        if (factor == 4) return "Rendered in 4K and scaled to 480p";
        return {};
    default: return "Downsampling is not available at auto resolution";
    }
}

} // namespace

// Hands the whole pending copy to the renderer, not only the fields that were edited.
void apply_graphics_config() { tessavarine::renderer::set_graphics_config(new_options); }

// True while the pending copy differs from what the renderer currently uses; it drives
// options_changed.
bool graphics_options_changed() { return !(new_options == tessavarine::renderer::get_graphics_config()); }

// Overwrites every pending edit with the renderer's current configuration.
void discard_graphics_options() { new_options = tessavarine::renderer::get_graphics_config(); }

void make_graphics_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "graphics_model", "Failed to make RmlUi data model for the graphics config menu");
    tessavarine::sleep_milliseconds(50);
    {
        std::lock_guard lock(ui_state_mutex());
        // Starts the page from the renderer's configuration, under the lock because other threads
        // also replace new_options.
        discard_graphics_options();
    }
    bind_config_list_events(constructor);
    bind_graphics_option(constructor, "res_option", resolution_texts, &GraphicsConfig::res_option, "ds_option");
    bind_graphics_option(constructor, "wm_option", window_mode_texts, &GraphicsConfig::wm_option);
    bind_graphics_option(constructor, "ar_option", aspect_ratio_texts, &GraphicsConfig::ar_option);
    bind_graphics_option(constructor, "hr_option", hud_ratio_texts, &GraphicsConfig::hr_option);
    bind_graphics_option(constructor, "msaa_option", antialiasing_texts, &GraphicsConfig::msaa_option);
    bind_graphics_option(constructor, "rr_option", refresh_rate_texts, &GraphicsConfig::rr_option);
    constructor.bind_func(
        "rr_manual_value", [](uikit::Variant& out) { out = new_options.rr_manual_value; },
        [](const uikit::Variant& in) {
            new_options.rr_manual_value = variant_to_int(in);
            config_models().graphics.dirty_variable("options_changed");
        });
    // At Auto resolution the page is shown 1 whatever is stored; a write still stores the new
    // value and refreshes options_changed and ds_info.
    constructor.bind_func(
        "ds_option",
        [](uikit::Variant& out) { out = new_options.res_option == Resolution::Auto ? 1 : new_options.ds_option; },
        [](const uikit::Variant& in) {
            new_options.ds_option = variant_to_int(in);
            config_models().graphics.dirty_variable("options_changed");
            config_models().graphics.dirty_variable("ds_info");
        });
    constructor.bind_func("display_refresh_rate",
                          [](uikit::Variant& out) { out = uint64_t(tessavarine::get_display_refresh_rate()); });
    constructor.bind_func("options_changed", [](uikit::Variant& out) { out = graphics_options_changed(); });
    constructor.bind_func("ds_info", [](uikit::Variant& out) { out = downsampling_info(); });
    // Controller glyphs come from the host's menu input table; otherwise the keyboard text is
    // used.
    constructor.bind_func("gfx_help__apply", [](uikit::Variant& out) {
        out = controller_glyphs_active() ? menu_input_glyphs(uint32_t(MenuInput::ApplyMenu), " ") : keyboard_apply;
    });
    constructor.bind("msaa2x_supported", &msaa2x_supported);
    constructor.bind("msaa4x_supported", &msaa4x_supported);
    constructor.bind("msaa8x_supported", &msaa8x_supported);
    constructor.bind("sample_positions_supported", &sample_positions_supported);
    std::lock_guard lock(ui_state_mutex());
    config_models().graphics = constructor.get_model_handle();
}

// Queries the host before entering the closed context. For example, level 2 marks 2x and 4x
// supported and 8x not; a missing hook counts as level 0. The pending edits are then replaced and
// every variable refreshed.
void update_supported_options() {
    const MenuHost& host = menu_host();
    const int level = host.max_msaa_level != nullptr ? host.max_msaa_level() : 0;
    const bool positions = host.sample_positions_supported != nullptr && host.sample_positions_supported();
    with_ui_state_closed_context([&] {
        msaa2x_supported = level > 0;
        msaa4x_supported = level > 1;
        msaa8x_supported = level > 2;
        sample_positions_supported = positions;
        discard_graphics_options();
        config_models().graphics.dirty_all_variables();
    });
}

// Flips only the window mode of the pending copy, then applies the whole copy, which takes any
// other pending edits with it.
void toggle_fullscreen() {
    using tessavarine::renderer::WindowMode;
    with_ui_state_closed_context([] {
        new_options.wm_option =
            new_options.wm_option == WindowMode::Windowed ? WindowMode::Fullscreen : WindowMode::Windowed;
        apply_graphics_config();
        config_models().graphics.dirty_variable("wm_option");
        // Every pending edit went with it: the Apply button has nothing left to apply.
        config_models().graphics.dirty_variable("options_changed");
    });
}

} // namespace morvexui
