// State the configuration menu's pages share, the navigation-help model and
// the option-row focus.
#include "config_models.h"

#include "option_binding.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_state.h"

#include "tessavarine/error_handling.h"

namespace morvexui {

namespace {

// Guarded by ui_state_mutex (see config_models.h).
ConfigModels models;
// Starts true and is set back to true whenever the nav-help model is built.
bool cont_active = true;
// -1 means no option row has the focus.
int focused_config_option_index = -1;

// Glyphs of the prompt font.
constexpr const char* controller_navigate = "\u21CE";
constexpr const char* keyboard_navigate = "\u2424\u242B";
constexpr const char* keyboard_accept = "\u242E";
constexpr const char* keyboard_exit = "\u242F";

} // namespace

// Returns the file's single instance; callers must hold ui_state_mutex.
ConfigModels& config_models() { return models; }

bool controller_glyphs_active() { return cont_active; }

uikit::DataModelConstructor make_model_or_exit(uikit::Context* context, const std::string& name,
                                               const char* failure_message) {
    uikit::DataModelConstructor constructor;
    // A null context leaves the constructor empty, so it takes the same fatal path as a refused
    // model; quick_exit does not return.
    if (context != nullptr) constructor = context->create_data_model(name);
    if (!constructor) {
        fatal_message_box(failure_message);
        tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
    return constructor;
}

std::string menu_input_glyphs(uint32_t input, const char* separator) {
    const MenuHost& host = menu_host();
    // Empty when the host lacks either hook. Slot 0 comes before slot 1, and an empty piece adds
    // no separator. For example, texts "A" and "" with separator " " give " A".
    if (host.get_input_binding == nullptr || host.binding_text == nullptr) return {};
    std::string text;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const std::string piece = host.binding_text(host.get_input_binding(input, slot, InputDevice::Controller));
        if (!piece.empty()) text += separator + piece;
    }
    return text;
}

void bind_config_list_events(uikit::DataModelConstructor& constructor) {
    constructor.bind_event_callback(
        "set_cur_config_index",
        [](uikit::DataModelHandle model, uikit::Event& event, const std::vector<uikit::Variant>& arguments) {
            // A call with no argument counts as row 0.
            const int index = arguments.empty() ? 0 : variant_to_int(arguments[0]);
            // The mouse only left a child of the row: the row keeps the focus.
            if (index == -1 && event.type() == "mouseout" && event.current_element() != event.target_element()) {
                return;
            }
            // Runs on the UI thread under the lock, so the shared index is written directly. The
            // model is told to re-read it.
            focused_config_option_index = index;
            model.dirty_variable("cur_config_index");
        });
    // The model reads the static directly, so every page that calls this shares one focused row.
    constructor.bind("cur_config_index", &focused_config_option_index);
}

void make_nav_help_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "nav_help_model", "Failed to make RmlUi data model for nav help");
    {
        // A rebuilt menu starts with controller glyphs and no focused row.
        std::lock_guard lock(ui_state_mutex());
        cont_active = true;
        focused_config_option_index = -1;
    }
    // These getters run when the model updates, on the UI thread under the lock, and pick glyphs
    // from cont_active at that moment.
    constructor.bind_func("nav_help__navigate", [](uikit::Variant& out) {
        out = cont_active ? controller_navigate : keyboard_navigate;
    });
    constructor.bind_func("nav_help__accept", [](uikit::Variant& out) {
        out = cont_active ? menu_input_glyphs(uint32_t(MenuInput::AcceptMenu), "") : keyboard_accept;
    });
    constructor.bind_func("nav_help__exit", [](uikit::Variant& out) {
        out = cont_active ? menu_input_glyphs(uint32_t(MenuInput::ToggleMenu), "") : keyboard_exit;
    });
    std::lock_guard lock(ui_state_mutex());
    models.nav_help = constructor.get_model_handle();
}

} // namespace morvexui

namespace morvex {

// Called every frame, so an unchanged device returns early and marks nothing. A change re-reads
// the three help glyphs and the graphics page's apply hint.
void config_menu_set_cont_or_kb(bool controller_active) {
    using namespace morvexui;
    std::lock_guard lock(ui_state_mutex());
    if (controller_active == cont_active) return;
    cont_active = controller_active;
    models.nav_help.dirty_variable("nav_help__navigate");
    models.nav_help.dirty_variable("nav_help__accept");
    models.nav_help.dirty_variable("nav_help__exit");
    models.graphics.dirty_variable("gfx_help__apply");
}

} // namespace morvex
