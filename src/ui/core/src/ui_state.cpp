/*
 * Owns the single UIState, which bundles the toolkit context, optional menus, render and system
 * interfaces and the stack of shown contexts. init_hook builds it and deinit_hook tears it down,
 * and the free functions below reach it under ui_state_mutex, returning false, null or nothing
 * when it is absent. Input events from the shell pass through a lock-free queue that accepts
 * events only while ui_running is set. Input and mouse capture are cached in atomics after each
 * show or hide, so readers on other threads take no lock.
 */
#include "ui_state_record.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_custom_elements.h"
#include "morvexui/ui_document_host.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"

#include "uikit/document.h"
#include "uikit/font_engine.h"
#include "uikit/system_interface.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>

namespace morvexui {

namespace {

// Guarded by ui_state_mutex.
std::unique_ptr<UIState> ui_state;
// Whether a UI state exists to drain the event queue: written under
// ui_state_mutex by the hooks, read by the producers without it.
std::atomic<bool> ui_running{false};
// Whether a shown context captures input / the mouse, as of the last change to
// the shown list or the last frame: written under ui_state_mutex, read by the
// shell's event filter (main thread) and pad reads (game thread) without
// waiting for a frame to finish.
std::atomic<bool> capturing_input{false};
std::atomic<bool> capturing_mouse{false};

// Many producers (the shell's event filter), one consumer (the frame loop).
moodycamel::ConcurrentQueue<SDL_Event>& ui_event_queue() {
    // Heap-allocated on first call and held by a function-local static pointer, so no destructor
    // runs for it at program exit. The 1024 is the queue's initial capacity.
    static auto* queue = new moodycamel::ConcurrentQueue<SDL_Event>(1024);
    return *queue;
}

// The font files, in load order; the seventh is the fallback face.
constexpr const char* font_files[] = {
    "LatoLatin-Regular.ttf", "ChiaroNormal.otf",         "ChiaroBold.otf",        "LatoLatin-Italic.ttf",
    "LatoLatin-Bold.ttf",    "LatoLatin-BoldItalic.ttf", "NotoEmoji-Regular.ttf", "promptfont/promptfont.ttf",
};
// Index 6 of font_files is "NotoEmoji-Regular.ttf"; the constructor's font loop passes true for
// that index only.
constexpr size_t fallback_font = 6;

} // namespace

// Created on first use like the event queue, and likewise not destroyed at program exit.
UiStateMutex& ui_state_mutex() {
    static auto* mutex = new UiStateMutex();
    return *mutex;
}

UIState* get_ui_state() { return ui_state.get(); }

// Menus come from optional factories and register their event listeners before the instancer is
// handed to the toolkit. The context is created at the window's pixel size, or 0x0 with a null
// window. Menu bindings are made only once that context exists. Fonts load last, in font_files
// order.
UIState::UIState(SDL_Window* window, sorvo::RenderInterface* interface, sorvo::RenderDevice* device) {
    const UiMenus& menus = ui_menus();
    if (menus.create_launcher_menu != nullptr) launcher_menu = menus.create_launcher_menu();
    if (menus.create_config_menu != nullptr) config_menu = menus.create_config_menu();
    system_interface = std::make_unique<SystemInterface_SDL>();
    system_interface->SetWindow(window);
    render_interface.init(interface, device);
    if (launcher_menu) launcher_menu->register_events(event_listener_instancer);
    if (config_menu) config_menu->register_events(event_listener_instancer);
    uikit::set_system_interface(system_interface.get());
    uikit::register_event_listener_instancer(&event_listener_instancer);
    register_custom_elements();

    int width = 0;
    int height = 0;
    if (window != nullptr) SDL_GetWindowSizeInPixels(window, &width, &height);
    uikit::ContextDesc desc;
    desc.name = "main";
    desc.dimensions = {width, height};
    desc.render_interface = render_interface.get_rml_interface();
    context = std::make_unique<uikit::Context>(desc);
    // Clears last_focus_target when the toolkit forgets that element, so the pointer is not left
    // dangling.
    context->set_forget_callback([this](uikit::Element* element) {
        if (last_focus_target == element) last_focus_target = nullptr;
    });
    if (launcher_menu) launcher_menu->make_bindings(context.get());
    if (config_menu) config_menu->make_bindings(context.get());
    context->set_debugger_visible(false);
    for (size_t i = 0; i < std::size(font_files); ++i) {
        uikit::font_engine().load_face(asset_path(font_files[i]), i == fallback_font);
    }
}

UIState::~UIState() {
    // Documents go before the render interface whose textures they hold.
    context.reset();
}

// Appends the context as the newest, topmost entry, brings its document to the front and shows it,
// then focuses the context's autofocus element if it has one. A context that is already shown
// triggers a message box.
void UIState::show_context(ContextId id) {
    for (const ShownContext& shown : shown_contexts) {
        if (shown.context == id) {
            message_box("Attemped to show the same context twice");
            break;
        }
    }
    uikit::Document* document = id.get_document();
    shown_contexts.push_back({id, document});
    document->pull_to_front();
    document->show(uikit::Document::FocusFlag::Auto);
    if (Element* autofocus = id.get_autofocus_element()) autofocus->focus();
}

// Removes every entry for this context and hides its document. A message box appears if nothing
// was removed.
void UIState::hide_context(ContextId id) {
    const size_t before = shown_contexts.size();
    std::erase_if(shown_contexts, [&](const ShownContext& shown) { return shown.context == id; });
    if (shown_contexts.size() == before) message_box("Attemped to hide a context that isn't shown");
    id.get_document()->hide();
}

// Drops any earlier state first, so calling it again rebuilds from scratch. ui_running is set only
// after the state, styling, menu documents and prompt context exist, so no events are queued
// before a consumer is ready.
void init_hook(sorvo::RenderInterface* interface, sorvo::RenderDevice* device) {
    ui_state.reset();
    reset_frame_memory();
    ui_state = std::make_unique<UIState>(host_window(), interface, device);
    init_styling(asset_path("morvex.rcss"));
    if (ui_state->launcher_menu) ui_state->launcher_menu->load_document();
    if (ui_state->config_menu) ui_state->config_menu->load_document();
    init_prompt_context();
    ui_running.store(true, std::memory_order_release);
}

// Clears ui_running first, so producers stop queueing before teardown. The toolkit's global system
// interface and listener instancer are unregistered before the context is destroyed. The context
// goes before the render interface, and fonts are cleared after the state is gone.
void deinit_hook() {
    ui_running.store(false, std::memory_order_release);
    destroy_all_contexts();
    forget_prompt_context();
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return;
    ui_state->context->set_debugger_visible(false);
    uikit::set_system_interface(nullptr);
    uikit::register_event_listener_instancer(nullptr);
    ui_state->context.reset();
    ui_state->render_interface.reset();
    ui_state.reset();
    uikit::font_engine().clear();
}

// Order of the returned hooks: init, draw, deinit.
UiRenderHooks get_render_hooks() { return {init_hook, draw_hook, deinit_hook}; }

// Without a UI state nothing would ever drain the queue, so events are dropped.
void queue_event(const SDL_Event& event) {
    if (ui_running.load(std::memory_order_acquire)) ui_event_queue().enqueue(event);
}

// Consumer side of the queue; returns false when it is empty.
bool try_deque_event(SDL_Event& event) { return ui_event_queue().try_dequeue(event); }

// The string argument is ignored. Capture flags are recomputed right after the shown list changes.
void show_context(ContextId context, std::string_view) {
    with_ui_state_closed_context([&] {
        if (ui_state) ui_state->show_context(context);
        refresh_capture_state();
    });
}

void hide_context(ContextId context) {
    with_ui_state_closed_context([&] {
        if (ui_state) ui_state->hide_context(context);
        refresh_capture_state();
    });
}

// Hides each shown document and empties the list, then recomputes the capture flags while this
// thread still holds the mutex.
void hide_all_contexts() {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return;
    for (const ShownContext& shown : ui_state->shown_contexts) shown.document->hide();
    ui_state->shown_contexts.clear();
    refresh_capture_state();
}

bool is_any_context_shown() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && !ui_state->shown_contexts.empty();
}

bool is_context_shown(ContextId context) {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return false;
    for (const ShownContext& shown : ui_state->shown_contexts) {
        if (shown.context == context) return true;
    }
    return false;
}

// test names a ContextId predicate such as &ContextId::captures_input; the result is true when any
// shown context returns true for it.
bool any_shown_context(bool (ContextId::*test)() const) {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return false;
    for (const ShownContext& shown : ui_state->shown_contexts) {
        if ((shown.context.*test)()) return true;
    }
    return false;
}

// Each flag takes its own pass over the shown contexts and is stored with release order, matching
// the acquire loads in the readers below.
void refresh_capture_state() {
    capturing_input.store(any_shown_context(&ContextId::captures_input), std::memory_order_release);
    capturing_mouse.store(any_shown_context(&ContextId::captures_mouse), std::memory_order_release);
}

bool is_context_capturing_input() { return capturing_input.load(std::memory_order_acquire); }

bool is_context_capturing_mouse() { return capturing_mouse.load(std::memory_order_acquire); }

// Reports mouse movement with no other input, first to the primary-input choice and then to focus.
void activate_mouse() {
    with_ui_state_closed_context([] {
        if (!ui_state) return;
        ui_state->update_primary_input(true, false);
        ui_state->update_focus(true, false);
    });
}

bool get_cont_active() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && ui_state->cont_active;
}

void set_cont_active(bool active) {
    std::lock_guard lock(ui_state_mutex());
    if (ui_state) ui_state->cont_active = active;
}

// Both sizes stay 0 when there is no host window.
void get_window_size(int& width, int& height) {
    width = 0;
    height = 0;
    if (SDL_Window* window = host_window()) SDL_GetWindowSizeInPixels(window, &width, &height);
}

// Returns null when no UI state exists; otherwise the context loads the document.
uikit::Document* load_document(const std::filesystem::path& path) {
    std::lock_guard lock(ui_state_mutex());
    return ui_state ? ui_state->context->load_document(path) : nullptr;
}

uikit::Document* create_empty_document() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state ? ui_state->context->create_document("body") : nullptr;
}

// Forwards to the render image queue without taking ui_state_mutex.
void queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes) {
    queue_render_image_file(name, bytes);
}

void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height) {
    queue_render_image_rgba32(name, bytes, width, height);
}

void release_image(const std::string& name) {
    with_ui_state_closed_context([&] {
        if (ui_state) ui_state->context->release_texture(name);
    });
}

} // namespace morvexui
