#pragma once
// What the configuration menu's files share: the handles of its data models,
// the builders of each model, the option-row focus, the device whose glyphs the
// help shows, and the helpers that read values written by documents.
//
// Every field here is guarded by ui_state_mutex: the UI thread holds it while
// it runs handlers and data bindings; the builders run in the UI's set-up and
// other threads take it (with_ui_state_closed_context) before they change a
// value or mark a variable dirty.
#include "uikit/context.h"
#include "uikit/data_model.h"
#include "uikit/event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvexui {

struct ConfigModels {
    uikit::DataModelHandle nav_help;
    uikit::DataModelHandle general;
    uikit::DataModelHandle controls;
    uikit::DataModelHandle graphics;
    uikit::DataModelHandle sound_options;
    uikit::DataModelHandle debug;
};
ConfigModels& config_models();

// True while the controller drives the UI (else mouse and keyboard): picks the help glyphs.
bool controller_glyphs_active();

// A model the toolkit refused to make ends the program with this message (the
// menus cannot work without their models, and no exception may leave the UI's
// set-up); returns the constructor otherwise.
uikit::DataModelConstructor make_model_or_exit(uikit::Context* context, const std::string& name,
                                               const char* failure_message);

// The option-row focus shared by the general, graphics, sound and debug pages.
void bind_config_list_events(uikit::DataModelConstructor& constructor);

// Each model's builder, in the order the menu calls them.
void make_nav_help_bindings(uikit::Context* context);
void make_general_bindings(uikit::Context* context);
void make_controls_bindings(uikit::Context* context);
void make_graphics_bindings(uikit::Context* context);
void make_sound_options_bindings(uikit::Context* context);
void make_debug_bindings(uikit::Context* context);

// The controls page's device (changed by "toggle_input_device").
void toggle_input_device();
// The debug page's events.
void debug_area_index_changed(const uikit::Event& event);
void debug_scene_index_changed(const uikit::Event& event);
void debug_do_warp();
void debug_set_time();

// Graphics: the pending configuration handed to the runtime; whether it
// differs from the runtime's; the runtime's copied over it.
void apply_graphics_config();
bool graphics_options_changed();
void discard_graphics_options();
// Text of the bindings of a controller menu input (slot 0 then 1), each piece
// led by `separator`.
std::string menu_input_glyphs(uint32_t input, const char* separator);

} // namespace morvexui
